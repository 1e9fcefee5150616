#pragma once
// Stored fields of one live component as JSON, for tools that edit a running scene.
//
//   Json fields = engine::serialize::fieldsOf(*light);          // {"color": [...], "intensity": 1}
//   fields["intensity"] = 2;                                    // or at a JSON pointer
//   auto issues = engine::serialize::setFields(*light, fields); // applied, onAfterLoad ran
//
// The JSON is the "fields" object of a hierarchy document, except that references hold the
// instance id (Object::instanceId) of any live object or component, not an id of a document.
// Costs: one walk of the component's fields; setFields also gathers the live objects once when
// the fields hold references. Main thread only.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/serialize/serialize.h"

namespace engine::serialize {

/// Whether the component's class declares stored fields (registered with CRANKSET_STORED_COMPONENT).
bool isStored(const Component& component);
/// The class's name in documents ("engine::Light"), or "" when it stores nothing.
std::string storedTypeName(const Component& component);
/// Descriptions of its stored fields (empty when it stores nothing).
std::vector<FieldInfo> describeComponent(Component& component);
/// Its stored fields; an empty object when it stores nothing.
Json fieldsOf(Component& component);
/// Reads `fields` into the component (fields it lacks keep their values), then runs its
/// onAfterLoad so derived state follows. What could not be read is skipped and returned.
std::vector<Issue> setFields(Component& component, const Json& fields);

}  // namespace engine::serialize
