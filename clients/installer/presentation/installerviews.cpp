#include "installer/presentation/installerpresentation.h"

namespace installer {

std::unique_ptr<InstallerPresentation::Views> MakeSetupViews() { return nullptr; }

} // namespace installer
