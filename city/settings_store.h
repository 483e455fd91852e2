#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The settings store. Settings are the global variables of small JavaScript files ("var/setting.ini"
// at start-up, camera files on demand) evaluated by one QJSEngine on the GUI thread into one global
// scope. After every evaluation the globals are copied into a snapshot under a lock; the typed getters
// read the snapshot, so any thread may call them, while evaluation stays on the GUI thread.
//
// Getter rules: before any file has been evaluated every getter returns zero, false or an empty list;
// a key holding null gives the default; any other value (undefined included) is converted as the
// engine converts it (undefined: false, NaN, NaN, 0). The array getters return the elements of an
// array converted one by one, and for anything else an empty list with the message
// "script syntax error <key>" unless quiet.

// Creates the engine (GUI thread, once, before anything else of the store).
void createScriptEngine();
// Deletes the engine and forgets every setting: afterwards the store reads as not loaded.
void destroyScriptEngine();

// Evaluates a whole script file (UTF-8) on the GUI thread. Returns false, with the message
// "could not open", when the file cannot be opened; otherwise true, also after a script error (shown
// as "<path>:<line>: <error>"; the statements before the error keep their effect) and after an
// evaluation that ran too long and was interrupted.
bool evaluateScriptFile(const QString& path);

// How long one evaluation may run before it is interrupted (milliseconds; default 5000).
void setScriptTimeout(int milliseconds);
int scriptTimeout();

bool scriptBool(const QString& name, bool defaultValue);
double scriptNumber(const QString& name, double defaultValue);
float scriptFloat(const QString& name, float defaultValue);
int scriptInt(const QString& name, int defaultValue);
std::vector<double> scriptNumberArray(const QString& name, bool quiet);
std::vector<int> scriptIntArray(const QString& name, bool quiet);
QStringList scriptStringList(const QString& name, bool quiet);
