#pragma once

#include <QString>

namespace paths {

// The data folder beside the executable (fonts, settings, the app library). Test
// programs live one level below the build folder, so its parent is tried too.
QString dataDir();

} // namespace paths
