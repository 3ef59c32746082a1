#pragma once

#include <string>

namespace Ostrel::Persist {

/// Creates the directory, with its parents, unless it exists. Raises `ValueError` if it can't.
void assuredir(const std::string& path);

} // namespace Ostrel::Persist
