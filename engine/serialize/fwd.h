#pragma once
// The serialize module's structs declared, for headers that name them without using them.
// Include the defining header to use one.

namespace engine::serialize {

struct FieldInfo;  // schema.h
struct Issue;      // serialize.h
struct Loaded;
struct Access;  // stored.h

}  // namespace engine::serialize
