/*
 * Deals nicknames like cards from a deck. The array names holds the full list, and nameList holds
 * the entries not yet dealt in the current cycle. GetRandomName refills the deck from a reshuffled
 * names when it is empty, picks a random position, copies that name out and removes the entry.
 * Both containers are static, so every caller draws from the same deck, and a name goes back into
 * play only with the next refill. The entries are views of string literals, which live as long as
 * the program, so copying the views between the containers cannot leave them dangling.
 */
#include "toolkit/ui/user_names/user_names.h"

#include "engine/core/random.h"
#include "toolkit/foundation/collections/collections.h"

namespace Pelmar {

// Short nicknames; "Cannon", "Ranger" and "Skull Crusher" are in twice, so 422 are distinct.
std::array<std::string_view, UserNames::kCount> UserNames::names = {
    "Aspect",       "Kraken",       "Blaze",         "Vortex",       "Nimbus",       "Ember",        "Falcon",
    "Raptor",       "Cobalt",       "Quasar",        "Zephyr",       "Onyx",         "Talon",        "Specter",
    "Nova",         "Drifter",      "Maverick",      "Cyclone",      "Pixel",        "Rogue",        "Shadow",
    "Thunder",      "Viper",        "Wraith",        "Comet",        "Glacier",      "Hornet",       "Jackal",
    "Lynx",         "Mamba",        "Nomad",         "Orbit",        "Phantom",      "Quill",        "Rascal",
    "Sabre",        "Tempest",      "Umbra",         "Valkyrie",     "Warden",       "Yeti",         "Zenith",
    "Arrow",        "Cannon",       "Bandit",        "Cinder",       "Dynamo",       "Echo",         "Flint",
    "Gizmo",        "Havoc",        "Inferno",       "Jinx",         "Karma",        "Lancer",       "Mirage",
    "Nebula",       "Outlaw",       "Pulsar",        "Quake",        "Riptide",      "Sparrow",      "Titan",
    "Uproar",       "Vandal",       "Whisper",       "Yonder",       "Zodiac",       "Anvil",        "Bolt",
    "Cipher",       "Dagger",       "Eclipse",       "Fury",         "Gambit",       "Harpoon",      "Ion",
    "Jester",       "Kestrel",      "Lumen",         "Meteor",       "Nitro",        "Oracle",       "Prowler",
    "Quest",        "Ronin",        "Stingray",      "Tracer",       "Ultra",        "Vector",       "Wildcat",
    "Apex",         "Banshee",      "Corsair",       "Dervish",      "Enigma",       "Frostbite",    "Goblin",
    "Hydra",        "Icarus",       "Juggernaut",    "Kodiak",       "Legend",       "Monsoon",      "Nightowl",
    "Obsidian",     "Paladin",      "Razor",         "Sentinel",     "Tornado",      "Utopia",       "Venom",
    "Warlock",      "Axel",         "Blitz",         "Crusader",     "Dusk",         "Emperor",      "Fable",
    "Gargoyle",     "Hurricane",    "Impulse",       "Javelin",      "Kismet",       "Ranger",       "Lightning",
    "Magnet",       "Ninja",        "Ozone",         "Pirate",       "Rebel",        "Saturn",       "Trident",
    "Unicorn",      "Voyager",      "Wolverine",     "Ace",          "Buzz",         "Cobra",        "Dragon",
    "Everest",      "Flash",        "Ghost",         "Hawk",         "Iceberg",      "Jaguar",       "Knight",
    "Lava",         "Mustang",      "Neon",          "Omen",         "Panther",      "Radar",        "Scorpion",
    "Tundra",       "Velvet",       "Wizard",        "Yukon",        "Zero",         "Alpha",        "Beacon",
    "Chaos",        "Diesel",       "Ember-Fox",     "Frenzy",       "Granite",      "Halo",         "Indigo",
    "Jet",          "Kelpie",       "Lotus-Moon",    "Matrix",       "Nova-Star",    "Opal",         "Puma",
    "Ridge",        "Siren",        "Tank",          "Vapor",        "Wasp",         "Xylo",         "Yoyo",
    "Zorro",        "Atlas",        "Bison",         "Canyon",       "Delta",        "Falconer",     "Galaxy",
    "Harbor",       "Iris",         "Jolt",          "Krypton",      "Lagoon",       "Mystic",       "Nugget",
    "Oasis",        "Pepper",       "Quartz",        "Rocket",       "Storm",        "Tiger",        "Uno",
    "Vulcan",       "Wave",         "Skull Crusher", "Yankee",       "Zap",          "Amber",        "Blizzard",
    "Crimson",      "Dune",         "Elixir",        "Fang",         "Gamma",        "Helix",        "Ivory",
    "Jumbo",        "Kiwi",         "Lucky",         "Marble",       "Nacho",        "Otter",        "Pebble",
    "Quokka",       "Rumble",       "Sizzle",        "Tofu",         "Umber",        "Vivid",        "Waffle",
    "Yodel",        "Zesty",        "Acorn",         "Biscuit",      "Cricket",      "Doodle",       "Fizz",
    "Giggles",      "Hiccup",       "Igloo",         "Jellybean",    "Koala",        "Lollipop",     "Muffin",
    "Noodle",       "Pickle",       "Ruckus",        "Sniffles",     "Tinker",       "Widget",       "Zigzag",
    "Bruiser",      "Crusher",      "Dazzle",        "Flare",        "Grizzly",      "Hotshot",      "Inkwell",
    "Jetstream",    "Karate",       "Longshot",      "Mayhem",       "Nightfall",    "Overdrive",    "Powder",
    "Cannon",       "Quicksilver",  "Rampage",       "Slingshot",    "Thrasher",     "Upshot",       "Voltage",
    "Wrecker",      "Yowl",         "Zinger",        "Red Rover",    "Iron Fist",    "Night Rider",  "Silver Fox",
    "Lone Wolf",    "Black Mamba",  "Dark Horse",    "Sky Diver",    "Ice Queen",    "Fire Starter", "Steel Heart",
    "Big Boss",     "Mad Dash",     "Cool Cat",      "Lucky Star",   "Wild Card",    "Sugar Rush",   "Top Dog",
    "Rocket Fuel",  "Space Ace",    "Thunder Bolt",  "Moon Walker",  "Sea Dog",      "Star Gazer",   "Night Hawk",
    "Golden Boy",   "Blue Jay",     "Speed Demon",   "Sly Fox",      "Brave Heart",  "Quick Draw",   "Deep Blue",
    "Hot Sauce",    "Little Giant", "Sweet Pea",     "Bad Apple",    "Green Light",  "Crazy Horse",  "Happy Feet",
    "Storm Chaser", "Road Hog",     "Trail Blazer",  "MacTavish",    "SkyHigh",      "MegaByte",     "TurboTom",
    "BigWig",       "DoubleTap",    "MrWhiskers",    "LadyLuck",     "CaptainChaos", "DJ-Spin",      "X-Ray",
    "Hi-Five",      "Tip-Top",      "Ping-Pong",     "Hip-Hop",      "Zig-Zag",      "Flip-Flop",    "Hot-Rod",
    "Sundance",     "Ranger",       "Hailstorm",     "Firefly",      "Moonbeam",     "Starlight",    "Driftwood",
    "Thistle",      "Bramble",      "Cactus",        "Sphinx",       "Griffin",      "Pegasus",      "Minotaur",
    "Centaur",      "Cyclops",      "Basilisk",      "Chimera",      "Kitsune",      "Phoenix",      "Leviathan",
    "Behemoth",     "Golem",        "Troll",         "Pixie",        "Sprite",       "Nymph",        "Ogre",
    "Imp",          "Gremlin",      "Wyvern",        "Salamander",   "Scarab",       "Mantis",       "Tarantula",
    "Barracuda",    "Piranha",      "Orca",          "Walrus",       "Narwhal",      "Penguin",      "Pelican",
    "Condor",       "Osprey",       "Vulture",       "Magpie",       "Raven",        "Crow",         "Heron",
    "Ibis",         "Toucan",       "Parrot",        "Flamingo",     "Ocelot",       "Cheetah",      "Leopard",
    "Cougar",       "Badger",       "Wolfhound",     "Dingo",        "Coyote",       "Hyena",        "Skull Crusher",
    "Rhino",        "Buffalo",      "Mammoth",       "Gorilla",      "Baboon",       "Lemur",        "Sloth",
    "Armadillo",    "Porcupine",    "Hedgehog",      "Beaver",       "Marmot",       "Chipmunk",     "Ferret",
    "Weasel",       "Mongoose",     "Gecko",         "Iguana",       "Komodo",       "Python",       "Anaconda",
    "Wicked",       "Lotus",        "Widow",         "Mademoiselle", "Xenon",
};

// Starts empty, which is what makes the first GetRandomName call fill it. Remaining() therefore
// returns 0 both before the first draw and right after the last draw of a cycle. Removing entries
// does not release the vector's capacity, so later refills of the same size reuse the storage.
std::vector<std::string_view> UserNames::nameList;

// The first call fills the deck with 425 entries and leaves 424, the 425th call leaves 0, and the
// 426th refills and leaves 424 again. Repetition is prevented per entry, not per text: a nickname
// listed twice can come up twice in one cycle. Across a refill, the last name of one cycle may
// also be the first of the next.
std::string UserNames::GetRandomName() {
  // Refilling before the draw, not after it, guarantees at least one entry for the code below,
  // where back() and pop_back() on an empty vector would be undefined behaviour.
  if (nameList.empty()) {
    // This reorders names itself, so a reference obtained from Names() shows the new order after a
    // refill. The set of entries stays the same.
    PelmarExtensions::Shuffle(names, 1987, false);
    // Draws shrink this copy only, leaving names complete for the next cycle.
    nameList.assign(names.begin(), names.end());
  }
  // The draw relies on the upper bound being exclusive: with three entries left the index must be
  // 0, 1 or 2, since 3 would be past the end. With one entry left it can only be 0.
  const int index = engine::Random::range(0, int(nameList.size()));
  // The text is copied into an owned string before its slot is overwritten; reading the slot
  // afterwards would give the name moved in from the end.
  std::string name(nameList[size_t(index)]);
  // The last entry takes the drawn one's place: O(1), and the draw stays uniform over the rest.
  nameList[size_t(index)] = nameList.back();
  // Drops the entry that was just copied down. For A, B, C, D and index 1, B is returned, D moves
  // into slot 1 and the list becomes A, D, C. If the last entry itself was drawn, it is assigned
  // to itself and then removed. The order of the remaining entries changes, which does no harm
  // because the position is random on each call.
  nameList.pop_back();
  return name;
}

}  // namespace Pelmar
