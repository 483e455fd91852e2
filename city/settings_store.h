#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// The settings store. Settings are the global variables of small JavaScript files ("var/setting.ini"
// at start-up, camera files on demand) evaluated by one QJSEngine on the GUI thread into one global
// scope. After every evaluation the keys of the key table (every key the program reads) are copied
// into a snapshot under a lock; the typed getters read the snapshot, so any thread may call them,
// while evaluation stays on the GUI thread. Other globals of a script are never converted.
//
// Getter rules: before any file has been evaluated every getter returns zero, false or an empty list;
// a key holding null gives the default; any other value (undefined included) is converted as the
// engine converts it (undefined: false, NaN, NaN, 0). The array getters return the elements of an
// array converted one by one, and for anything else an empty list with the message
// "script syntax error <key>" unless quiet.
//
// When the settings file could not be read at start-up (loadSettingsFile), or its evaluation stopped
// with an error, a key that no script defines reads as the default passed at the read (an empty list,
// without a message, for the array getters), so the program runs on its built-in values; the one
// message about the file says so.
//
// A value that cannot be converted safely (its conversion throws, or it nests arrays too deeply or
// holds too many elements or characters) is reported once at the evaluation with
// "script syntax error <key>" and reads as the default (an empty list).

// Which getter reads a key.
enum class ScriptGetter { Bool, Number, Float, Int, NumberArray, IntArray, StringList };

struct ScriptKey {
    const char* name;
    ScriptGetter getter;
};

// Every key that the program reads: the keys of "var/setting.ini", then those of a camera file.
const std::vector<ScriptKey>& scriptKeys();

// Bounds of a converted value: array nesting depth, elements of all nested arrays together, characters
// of all strings together.
constexpr int kScriptValueMaxDepth = 32;
constexpr int kScriptValueMaxElements = 100000;
constexpr int kScriptValueMaxChars = 10000000;

// Creates the engine (GUI thread, once, before anything else of the store). Refused (with a console
// note) on any thread other than the application's.
void createScriptEngine();
// Deletes the engine and forgets every setting: afterwards the store reads as not loaded.
void destroyScriptEngine();

// Evaluates a whole script file (UTF-8) on the GUI thread. Returns false, with the message
// "could not open", when the file cannot be opened, is no regular file (a FIFO, a device or a
// folder, refused without waiting for it) or holds more than kMaxScriptFileBytes; otherwise true,
// also after a script error (shown as "<path>:<line>: <error>"; the statements before the error keep
// their effect) and after an evaluation that ran too long or took too much memory and was
// interrupted. Called on any other thread than the application's (or, without an application, the
// engine's), or before the engine exists, it evaluates nothing and returns false.
bool evaluateScriptFile(const QString& path);

// Evaluates the settings file at start-up. When it cannot be read, shows the one "could not open"
// message naming it and switches the store to the built-in defaults (see above); camera files that
// cannot be opened afterwards are then only noted on the console.
bool loadSettingsFile(const QString& path);

// How long one evaluation may run before it is interrupted (milliseconds; default 5000).
void setScriptTimeout(int milliseconds);
int scriptTimeout();

// How much the process may grow while a script runs before it is interrupted (bytes; default 256 MB).
void setScriptMemoryLimit(qint64 bytes);
qint64 scriptMemoryLimit();

// Whether a script file has been evaluated or the settings file was found missing: before that every
// getter gives zero, false or an empty list.
bool scriptSettingsRead();
// Whether a script gave the key a value (undefined counts as none).
bool scriptDefined(const QString& name);
// The key's value as the script wrote it, for messages: NaN, 3000000000, "abc" (a string in double
// quotes), [1e+308, 0, 0]; "undefined" when no script defines it. At most 80 characters.
QString scriptValueText(const QString& name);

bool scriptBool(const QString& name, bool defaultValue);
double scriptNumber(const QString& name, double defaultValue);
float scriptFloat(const QString& name, float defaultValue);
int scriptInt(const QString& name, int defaultValue);
std::vector<double> scriptNumberArray(const QString& name, bool quiet);
std::vector<int> scriptIntArray(const QString& name, bool quiet);
QStringList scriptStringList(const QString& name, bool quiet);
