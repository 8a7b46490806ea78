#pragma once
// Every script-visible type of the server, registered on the script engine in the order later
// types need earlier ones: players and users first (as handles other types' functions take),
// then quests, references, items, callback types, objects, vendors, NPCs, weapons, materials and
// armor, the user and player members, reference members, the voxel tree, quest members, the
// callbacks' item lists, the world map and the categories. Once, at start-up, before any mod
// loads. 0, or the first negative registration result (the engine has logged the reason).

namespace AngelScript
{
class asIScriptEngine;
}

class WorldMap;

int RegisterServerScriptInterface(AngelScript::asIScriptEngine* engine, WorldMap& worldMap);
