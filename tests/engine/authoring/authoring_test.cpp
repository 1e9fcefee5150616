// Authoring through its command layer: field edits with undo, graphs built and saved in the
// editor's document, documents that reload (and keep the old one when the new one is damaged).
#include "engine/authoring/authoring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/authoring/graph_edit.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"

using namespace engine;
using authoring::Json;
namespace fs = std::filesystem;

namespace {

// Watched files are looked at as frames run, so one step is enough for a change on disk to be
// noticed.
constexpr double kFrame = 1.0 / 60;

// A folder of its own per test, removed afterwards.
struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() /
           ("crankset-authoring-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run may have left, so each test starts with an empty folder.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string file(const char* name) const { return (path / name).string(); }
};

// The temporary stream closes at the end of the statement, so the text is on disk when the
// function returns. Binary mode keeps line ends as they are.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The history and the document list are shared by the whole process, so they are emptied before
// and after each test. Declared after the Runtime, this is destroyed first and drops its records
// while the runtime still exists.
struct Fresh {
  Fresh() {
    authoring::history().clear();
    authoring::documents().setWatching(false);
    authoring::documents().clear();
  }
  ~Fresh() {
    authoring::history().clear();
    authoring::documents().setWatching(false);
    authoring::documents().clear();
  }
};

TEST(FieldEdits, SetUndoRedoAndRefuse) {
  Runtime rt;
  Fresh fresh;
  auto* light = GameObject::create("Sun")->add<Light>();
  auto& h = authoring::history();

  ASSERT_TRUE(h.setField(*light, "/intensity", 2.5));
  EXPECT_FLOAT_EQ(light->intensity, 2.5f);
  // Index 1 is the green channel. This edit goes to another field than the one before, so it
  // becomes its own undo step although no gesture was ended in between.
  ASSERT_TRUE(h.setField(*light, "/color/1", 0.25));  // one element of a colour
  h.endGesture();
  EXPECT_FLOAT_EQ(light->color.g, 0.25f);
  EXPECT_FLOAT_EQ(light->intensity, 2.5f);

  ASSERT_TRUE(h.undo());
  EXPECT_FLOAT_EQ(light->color.g, 1.0f);
  EXPECT_FLOAT_EQ(light->intensity, 2.5f);
  ASSERT_TRUE(h.undo());
  EXPECT_FLOAT_EQ(light->intensity, 1.0f);
  EXPECT_FALSE(h.undo());
  // Only the older of the two undone edits comes back. The colour edit is still waiting to be
  // redone.
  ASSERT_TRUE(h.redo());
  EXPECT_FLOAT_EQ(light->intensity, 2.5f);

  // Refused edits change nothing and are not recorded.
  struct Bad {
    const char* pointer;
    Json value;
  };
  // In order: a value of the wrong type, an unknown field, an index past the end of the colour,
  // and a pointer without its leading slash.
  for (const Bad& b : {Bad{"/intensity", "bright"}, Bad{"/brightness", 1}, Bad{"/color/7", 1}, Bad{"intensity", 1}}) {
    auto set = h.setField(*light, b.pointer, b.value);
    EXPECT_FALSE(set) << b.pointer;
    EXPECT_FALSE(set.error().empty()) << b.pointer;
    EXPECT_FLOAT_EQ(light->intensity, 2.5f) << b.pointer;
  }
  // The one entry is the redone intensity edit, so the four refusals added nothing.
  EXPECT_EQ(h.undoLabels().size(), 1u);
}

TEST(FieldEdits, ADragUndoesAsOneAndEnumsReferencesAndGoneTargets) {
  Runtime rt;
  Fresh fresh;
  auto& h = authoring::history();
  auto* camera = GameObject::create("Camera")->add<Camera>();
  // Successive edits of one field merge until endGesture closes the group. Without that call, a
  // later drag of the same field could join this one.
  for (float fov : {61.0f, 62.0f, 63.0f}) ASSERT_TRUE(h.setField(*camera, "/fieldOfView", fov));
  h.endGesture();
  ASSERT_TRUE(h.setField(*camera, "/clearFlags", "Depth"));  // an enum by name
  EXPECT_EQ(camera->clearFlags, CameraClearFlags::Depth);
  EXPECT_FALSE(h.setField(*camera, "/clearFlags", "Sometimes"));
  // The first undo takes back the clear flags and the second the whole drag, from 63 straight to
  // the default 60.
  h.undo();
  h.undo();
  EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);  // the three drag steps went back together
  EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);

  // A reference takes the instance id of an object of the right type only.
  GameObject* canvas = GameObject::create("Canvas");
  canvas->add<ui::Canvas>();
  GameObject* button = ui::createUiObject("Button", canvas->transform());
  auto* image = button->add<ui::Image>();
  auto* select = button->add<ui::Button>();
  // The earlier edits are already undone, so this is the only step left to undo.
  ASSERT_TRUE(h.setField(*select, "/targetGraphic", image->instanceId()));
  EXPECT_EQ(select->targetGraphic.get(), image);
  // The camera exists but is not a graphic, so its id is refused and the old reference stays.
  EXPECT_FALSE(h.setField(*select, "/targetGraphic", camera->instanceId()));
  EXPECT_EQ(select->targetGraphic.get(), image);

  // An edit of a destroyed component drops out of the history instead of undoing.
  destroyImmediate(button);
  // The entry's target is gone. undo reports that nothing was undone and drops the entry, which
  // leaves the history empty.
  EXPECT_FALSE(h.undo());
  EXPECT_FALSE(h.canUndo());
}

// Holds one unit and one variable. The tests add the other units through the document.
constexpr const char* kThreeUnits = R"({"version": 1, "variables": [{"name": "count", "type": "Float", "value": 0}],
  "units": [{"id": "go", "type": "OnHook", "settings": {"name": "Go"}}]})";

TEST(GraphEditing, BuildThreeUnitsSaveReloadAndRun) {
  Runtime rt;
  Fresh fresh;
  Folder dir;
  const std::string path = dir.file("three.json");
  // The path is where save() will write. Nothing has been written there yet.
  auto opened = authoring::GraphDocument::fromText(kThreeUnits, path);
  ASSERT_TRUE(opened) << opened.error();
  auto doc = *opened;
  auto addUnit = doc->addUnit("AddToVariable", {200, 0});  // names the only variable, "count"
  // Starts as Add and is switched to Multiply below, so changing a setting on an existing unit is
  // covered too.
  auto timesUnit = doc->addUnit("Arithmetic", {0, 100}, Json{{"op", "Add"}});
  ASSERT_TRUE(addUnit) << addUnit.error();
  ASSERT_TRUE(timesUnit) << timesUnit.error();
  const std::string add = *addUnit, times = *timesUnit;
  EXPECT_EQ(add, "addToVariable1");
  // Here and below, empty error text means the edit was accepted.
  EXPECT_EQ(doc->setSetting(times, "op", "Multiply").error(), "");
  EXPECT_EQ(doc->setLiteral(times, "a", 3).error(), "");
  EXPECT_EQ(doc->setLiteral(times, "b", 4).error(), "");
  // The last argument picks the kind of connection: true for control flow, false for a value.
  EXPECT_EQ(doc->connect("go", "trigger", add, "enter", true).error(), "");
  EXPECT_EQ(doc->connect(times, "result", add, "amount", false).error(), "");
  EXPECT_EQ(doc->moveUnit(add, {240, 10}).error(), "");

  // The loader's checks refuse a mismatched connection, a missing port and a wrong literal.
  const std::string before = doc->text();
  EXPECT_FALSE(doc->connect(times, "result", "go", "enter", true));
  EXPECT_FALSE(doc->connect("go", "result", add, "nothing", false));
  EXPECT_FALSE(doc->setLiteral(times, "a", "three"));
  EXPECT_FALSE(doc->setSetting(add, "name", "missing"));  // no such variable
  EXPECT_EQ(doc->moveUnit("nobody", {0, 0}).error(), "no unit \"nobody\"");
  // Comparing the whole text shows that no refused edit left a partial change behind.
  EXPECT_EQ(doc->text(), before);

  ASSERT_EQ(doc->save().error(), "");
  EXPECT_FALSE(doc->modified());
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto loaded = vscript::Graph::loadFile(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)->toText(), saved);  // byte-stable with the loader's own text
  EXPECT_EQ((*loaded)->units().size(), 3u);

  auto* graph = GameObject::create("Graph")->add<vscript::GraphComponent>();
  // This ties the component to the path, which is how a later save of the document finds the
  // running graph.
  EXPECT_EQ(authoring::documents().loadGraph(*graph, path).error(), "");
  rt.frame(kFrame);
  vscript::bus::trigger("Go");
  vscript::bus::trigger("Go");
  // Each trigger adds 3 * 4 = 12, so two of them give 24.
  EXPECT_EQ(graph->variable("count"), vscript::Value(24.0f));

  // Undo in the editor, save: the running graph follows at once.
  authoring::history().undo();  // the move
  authoring::history().undo();  // the amount's connection
  // Watching is off in this test, so the running graph is updated by the save itself.
  ASSERT_EQ(doc->save().error(), "");
  vscript::bus::trigger("Go");
  // The reload starts the count again at 0. Had the old value been kept, the result would be 25.
  EXPECT_EQ(graph->variable("count"), vscript::Value(1.0f));  // a fresh graph adds the default 1
}

TEST(GraphEditing, RemovingAUnitTakesItsConnections) {
  Fresh fresh;
  auto doc = authoring::GraphDocument::fromText(kThreeUnits, "").value();
  auto add = doc->addUnit("AddToVariable", {0, 0});
  ASSERT_TRUE(add) << add.error();
  ASSERT_EQ(doc->connect("go", "trigger", *add, "enter", true).error(), "");
  ASSERT_EQ(doc->removeUnit("go").error(), "");
  EXPECT_EQ(doc->graph().units().size(), 1u);
  EXPECT_TRUE(doc->graph().controlConnections().empty());
  // One undo brings back the unit together with its connection, since both went in a single step.
  authoring::history().undo();
  EXPECT_EQ(doc->graph().controlConnections().size(), 1u);
}

TEST(Documents, ADamagedGraphKeepsTheRunningOneAndTheWatcherReloads) {
  Runtime rt;
  Fresh fresh;
  Folder dir;
  const std::string path = dir.file("g.json");
  const std::string one = R"({"version": 1, "variables": [{"name": "n", "type": "Float", "value": 0}],
    "units": [{"id": "go", "type": "OnHook", "settings": {"name": "Go"}},
              {"id": "add", "type": "AddToVariable", "settings": {"name": "n"}, "inputs": {"amount": 1}}],
    "controls": [["go.trigger", "add.enter"]]})";
  write(path, one);
  auto* graph = GameObject::create("Graph")->add<vscript::GraphComponent>();
  auto& docs = authoring::documents();
  ASSERT_EQ(docs.loadGraph(*graph, path).error(), "");
  docs.setWatching(true);
  rt.frame(kFrame);
  // Kept to compare addresses: the same pointer later means that the graph was not replaced.
  const vscript::Graph* running = graph->graph();

  write(path, "{\"version\": 1, \"units\": [");  // a half-written file
  rt.frame(kFrame);                              // the watcher sees it in the next frame
  EXPECT_EQ(graph->graph(), running);
  ASSERT_FALSE(docs.all().front().error.empty());
  vscript::bus::trigger("Go");
  // The old graph must not merely still be there but also still answer its hook.
  EXPECT_EQ(graph->variable("n"), vscript::Value(1.0f));

  std::string two = one;
  // 11 is the length of the text being replaced, quotes and space included.
  two.replace(two.find("\"amount\": 1"), 11, "\"amount\": 5");
  // Saved the way editors do: a new file renamed over the old one.
  write(path + ".tmp", two);
  // The rename puts a different file under the same name, so the watcher has to follow the name
  // and not the file it first saw.
  fs::rename(path + ".tmp", path);
  rt.frame(kFrame);
  EXPECT_NE(graph->graph(), running);
  EXPECT_TRUE(docs.all().front().error.empty());
  vscript::bus::trigger("Go");
  // The reloaded graph starts from 0 and adds 5. With the old count carried over it would be 6.
  EXPECT_EQ(graph->variable("n"), vscript::Value(5.0f));
}

TEST(Documents, HierarchySaveLoadAndReloadInPlace) {
  Runtime rt;
  Fresh fresh;
  Folder dir;
  const std::string path = dir.file("lamp.json");
  GameObject* parent = GameObject::create("Parent");
  GameObject* lamp = GameObject::create("Lamp", parent->transform());
  lamp->add<Light>()->intensity = 0.5f;
  auto& docs = authoring::documents();
  std::vector<std::string> issues;
  ASSERT_EQ(docs.saveHierarchy(*lamp, path, &issues).error(), "");
  EXPECT_TRUE(issues.empty());

  std::string text = serialize::saveText(lamp);
  // Changes the first "0.5" in the text, so no field written before the intensity may hold that
  // value.
  text.replace(text.find("0.5"), 3, "0.75");
  write(path, text);
  ASSERT_TRUE(docs.reload(0));
  // Taken from the document and not from lamp, because the reload may have put a new object in its
  // place.
  auto* again = static_cast<GameObject*>(docs.all()[0].target.get());
  ASSERT_NE(again, nullptr);
  // The reloaded object must hang under the same parent, although the file holds only the lamp's
  // own hierarchy.
  EXPECT_EQ(again->transform()->parent(), parent->transform());
  EXPECT_FLOAT_EQ(again->component<Light>()->intensity, 0.75f);

  write(path, R"({"format": "crankset-hierarchy", "version": 1})");  // no root: refused
  EXPECT_FALSE(docs.reload(0));
  // A refused file leaves the target as it was and records the reason in the document's error.
  EXPECT_EQ(docs.all()[0].target.get(), again);
  EXPECT_FALSE(docs.all()[0].error.empty());
}

TEST(Documents, WatcherSeesWritesAndRenamesOfItsFilesOnly) {
  Folder dir;
  const std::string a = dir.file("a.json"), b = dir.file("b.json");
  write(a, "1");
  write(b, "1");
  authoring::FileWatcher w;
  int seenA = 0, seenB = 0;
  w.watch(a, [&] { ++seenA; });
  const int idB = w.watch(b, [&] { ++seenB; });
  // Writes made before watch() was called must not be reported.
  w.poll();
  EXPECT_EQ(seenA + seenB, 0);
  write(a, "2");
  // This file lies in the same folder but is not watched, so it must not reach either callback.
  write(dir.file("other.json"), "x");
  w.poll();
  // Emptying the file and writing its new text count as one change within a poll.
  EXPECT_EQ(seenA, 1);
  EXPECT_EQ(seenB, 0);
  w.unwatch(idB);
  // b changes only after its watch has been removed, so its callback must stay silent.
  write(b, "3");
  w.poll();
  EXPECT_EQ(seenB, 0);
}

}  // namespace
