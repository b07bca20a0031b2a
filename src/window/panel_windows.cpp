#include "src/window/panel_windows.hpp"

#include <algorithm>
#include <utility>

#include "src/window/init_script.hpp"
#include "src/window/own_page.hpp"

namespace lumor::window {
namespace {

constexpr std::size_t MAX_LABEL_LENGTH = 48;

bool is_label_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string refusal_text(PanelCommand command, AddressRefusal refusal) {
    const bool window = command == PanelCommand::OpenWindow;
    switch (refusal) {
    case AddressRefusal::NoPanelAddress:
        return window ? "lumor_open_window: no panel address" : "lumor_open_app_window: no panel address";
    case AddressRefusal::BadAddress:
        return window ? "lumor_open_window: bad address" : "bad address";
    case AddressRefusal::ForeignHost:
        break;
    }
    return window ? "lumor_open_window: foreign host refused" : "foreign host refused";
}

Expected<url::Url, AddressRefusal> panel_address_test(std::string_view address) {
    const auto start = url::parse(START_ADDRESS);
    if (!start) return unexpected(AddressRefusal::NoPanelAddress);
    auto parsed = url::parse(address);
    if (!parsed) return unexpected(AddressRefusal::BadAddress);
    if (parsed->scheme() != "https" || !parsed->has_host() || !start->has_host() ||
        parsed->hostname() != start->hostname()) {
        return unexpected(AddressRefusal::ForeignHost);
    }
    return std::move(parsed).value();
}

std::string clean_window_label(const std::optional<std::string>& requested) {
    const std::string_view from = requested ? std::string_view(*requested) : DEFAULT_PANEL_LABEL;
    std::string label;
    for (const char c : from) {
        if (label.size() == MAX_LABEL_LENGTH) break;
        if (is_label_character(c)) label.push_back(c);
    }
    if (label.empty()) label = DEFAULT_PANEL_LABEL;
    return label;
}

PanelSize panel_window_size(std::optional<double> width, std::optional<double> height) {
    const double w = std::min(std::max(width.value_or(1280.0), 480.0), 7680.0);
    const double h = std::min(std::max(height.value_or(800.0), 360.0), 4320.0);
    return {w, h};
}

shell::WindowConfig panel_window_config(const url::Url& address, const std::string& label,
                                        const std::optional<std::string>& title, PanelSize size) {
    shell::WindowConfig config;
    config.label = label;
    config.title = title ? *title : std::string(DEFAULT_PANEL_TITLE);
    config.url = address.href();
    config.width = size.width;
    config.height = size.height;
    config.focused = true;
    config.drag_drop_interception = true;
    // Panel windows publish the built-in start address, whatever they open, and no boot language.
    const auto start = url::parse(START_ADDRESS);
    config.init_scripts = {compose_init_script(start ? start->href() : START_ADDRESS, std::nullopt)};
    return config;
}

}  // namespace lumor::window
