#include "src/app/startup_thread.hpp"

#include <pthread.h>

namespace lumor::app {
namespace {

void* startup_thread_body(void* data) {
    (*static_cast<const std::function<void()>*>(data))();
    return nullptr;
}

}  // namespace

int run_on_startup_thread(const std::function<void()>& body, std::size_t stack_size) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return rc;
    rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, startup_thread_body, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc == 0) pthread_join(thread, nullptr);
    return rc;
}

}  // namespace lumor::app
