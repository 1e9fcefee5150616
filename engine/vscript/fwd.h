#pragma once
// The visual scripting module's classes declared, for headers that name them without using
// them. Include vscript.h to use one.

namespace engine::vscript {

class Value;
struct WaitObject;
struct ControlIn;
struct ControlOut;
struct ValueIn;
struct ValueOut;
struct PortInfo;
struct SettingInfo;
struct UnitLayout;
class Declare;
class Unit;
class ActionUnit;
class PlainUnit;
class WaitUnit;
class EventUnit;
struct Hook;
class UnitError;
class Flow;
class Graph;
class UnitFactory;
class GraphInstance;
class GraphComponent;
class HookListener;
class HookCallback;

}  // namespace engine::vscript
