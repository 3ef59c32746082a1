#pragma once

#include "OstrelUtil/Configuration.h"

#include <string>

namespace Ostrel::Testing {

/// Parses JSON text, in which single quotes may stand for double ones: `json("{'tick_span': 4}")`.
Configuration json(const std::string& text);

/// Configures a component as a host does, with its defaults overlaid by the JSON text.
template <typename Component>
void configure(Component& component, const std::string& text = "{}")
{
    component.configure(overlay(component.default_configuration(), json(text)));
}

} // namespace Ostrel::Testing
