// Panel windows inside this process and second instances of the program, both only on the
// platform's own host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/shell/shell.hpp"
#include "platform/url/url.hpp"

namespace lumor::window {

inline constexpr std::string_view DEFAULT_PANEL_LABEL = "lumor-game";
inline constexpr std::string_view DEFAULT_PANEL_TITLE = "لومور";

// Why an address was refused by `panel_address_test`.
enum class AddressRefusal { NoPanelAddress, BadAddress, ForeignHost };

enum class PanelCommand { OpenWindow, OpenAppWindow };

// The command's answer to a refused address: the window command names itself in every text, the
// second-instance command only in the no-panel-address one.
std::string refusal_text(PanelCommand command, AddressRefusal refusal);

// An absolute https address whose host is START_ADDRESS's host, as the URL parser wrote it.
Expected<url::Url, AddressRefusal> panel_address_test(std::string_view address);

// ASCII letters, digits, "-" and "_" only, at most 48 of them; "lumor-game" when none is left.
std::string clean_window_label(const std::optional<std::string>& requested);

struct PanelSize {
    double width, height;
};
// 1280 x 800 by default, each side held between 480 x 360 and 7680 x 4320.
PanelSize panel_window_size(std::optional<double> width, std::optional<double> height);

// The settings of a new panel window on `address` (already tested).
shell::WindowConfig panel_window_config(const url::Url& address, const std::string& label,
                                        const std::optional<std::string>& title, PanelSize size);

}  // namespace lumor::window
