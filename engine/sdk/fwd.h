#pragma once
// The platform services module's classes declared, for headers that name them without using
// them. Include sdk.h to use one.

namespace engine::sdk {

namespace analytics {
struct DesignEvent;
}
namespace review {
struct ReviewInfo;
struct FlowRequest;
class ReviewManager;
}  // namespace review

}  // namespace engine::sdk
