# The Debian package: `cpack -G DEB` in the build tree packs whatever `cmake --install` installs,
# laid out under /usr. The program finds its modules relative to its own folder, so the layout
# the install rules give is the one the package needs.
include(GNUInstallDirs)

set(LUMOR_PACKAGE_MAINTAINER "Lumor packaging <packaging@lumor.example>" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")
if(NOT LUMOR_PACKAGE_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<>@ \n]+>$")
  message(FATAL_ERROR "LUMOR_PACKAGE_MAINTAINER \"${LUMOR_PACKAGE_MAINTAINER}\" is not of the form Name <address@example.org>")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lumor-corvanta")
set(CPACK_PACKAGE_VENDOR "Lumor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumor desktop standalone — corvanta")
# The control file's Description: the summary, then these lines.
set(CPACK_PACKAGE_DESCRIPTION "Shows the corvanta panel of the Lumor platform in a window of its own and
shares one platform sign-in with the platform's other desktop applications.")
set(CPACK_PACKAGE_CONTACT "${LUMOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Directories the install makes get these modes whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME "lumor-corvanta")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# A control field is one line: only a plain https origin becomes the homepage.
if(LUMOR_PLATFORM_ORIGIN MATCHES "^https://[A-Za-z0-9.-]+$")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LUMOR_PLATFORM_ORIGIN}")
endif()
# Depends comes from the shared libraries the program and its modules link; modules that link
# each other are found among the package's own files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${CMAKE_INSTALL_LIBDIR}/lumor-corvanta")
# Only the Debian package; a source package is not made here.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
