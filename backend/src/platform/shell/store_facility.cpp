#include "platform/shell/facilities.h"

namespace lf::shell {

std::unique_ptr<Facility> make_store_facility(std::filesystem::path) { return std::make_unique<EmptyFacility>("store"); }

}  // namespace lf::shell
