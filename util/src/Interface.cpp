#include "OstrelUtil/Interface.h"

namespace Ostrel {

Interface::~Interface() = default;

} // namespace Ostrel
