#pragma once
// Whether the script engine that page scripts run on is new enough: the engine
// registered for "javascript" is created and asked, through a script of its own,
// for ScriptEngineMajorVersion and ScriptEngineMinorVersion (1 and 0 when it has
// no ScriptEngine function). True for 5.5 and newer; any failure gives false.
bool CheckScriptEngineVersion();
