// The project file type on the desktop.
//
// The desktop learns from a shared-mime-info package and a desktop entry in the user's data
// folder ($XDG_DATA_HOME, by default ~/.local/share) that project files open in this program,
// which is then started with the file name as its argument.
#pragma once

class CDocTemplate;
class QString;

// Registers the file type that the template's document strings name (type id, type name,
// extension). Nothing is registered when the id is empty. An extension that another file
// type already claims is left to it; the program's own entry is written all the same.
// Files are rewritten only when their content changes. Returns 1 when the entry was written.
int RegisterShellFileType(const CDocTemplate& docTemplate);
// The same from the three strings themselves (an empty name takes the id).
int RegisterShellFileType(const QString& typeId, QString typeName, const QString& extension);

// Rebuilds the desktop's MIME database in a folder after our package changed. The default starts
// update-mime-database beside the program (nothing when it is not installed) and the program
// waits for it as it ends; tests may put their own. Returns the one installed before; null
// restores the default.
using MimeDatabaseUpdater = void (*)(const QString& mimeFolder);
MimeDatabaseUpdater SetMimeDatabaseUpdater(MimeDatabaseUpdater updater);
// Waits for the rebuild the default started, if it still runs: the program's exit calls it, so
// no process of the program outlives it or writes into its data folder afterwards. (The
// application object's end calls it too, for a start that never reaches the exit.)
void FinishMimeDatabaseUpdate();
