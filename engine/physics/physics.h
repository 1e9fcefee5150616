#pragma once
// Physics: rigid bodies, colliders, joints, triggers, a character controller and scene
// queries, simulated once per fixed step. Units are metres, kilograms and seconds; angles in
// the components are degrees. Everything runs on the main thread.
//
//   auto* ball = GameObject::create("ball");
//   ball->add<physics::SphereCollider>()->setRadius(0.25f);
//   ball->add<physics::Rigidbody>()->setMass(2);
//   if (auto hit = physics::raycast(origin, vec3::down, 10, layers::mask({"Ground"}))) ...
//
// Contacts reach components through the listener interfaces of types.h.
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/particle_collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/types.h"
#include "engine/physics/world.h"
