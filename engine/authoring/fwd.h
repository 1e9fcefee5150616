#pragma once
// The authoring module's classes declared, for headers that name them without using them.
// Include the defining header to use one.

namespace engine::authoring {

class Command;  // authoring.h
class History;
class FileWatcher;
struct Document;
class Documents;
class GraphDocument;  // graph_edit.h
struct GraphView;     // panels.h

}  // namespace engine::authoring
