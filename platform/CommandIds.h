// The program's command ids: one named constant for every id the code sends, maps or checks,
// kept in step with the menu resource (resources/de/menus.txt, resources/en/menus.txt; a test
// checks that each menu command below has its item in both menus).
//
// Ids the framework's base classes answer carry the framework's names (ID_FILE_*, ID_WINDOW_*,
// ID_APP_*, ID_HELP*); the program's own follow what their menu item does.
#pragma once

// Framework commands -------------------------------------------------------------------------
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_CLOSE = 57602;
constexpr unsigned ID_FILE_SAVE = 57603;
constexpr unsigned ID_FILE_SAVE_AS = 57604;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_FILE_PRINT = 57607;       // Ctrl+P
constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
constexpr unsigned ID_FILE_MRU_FILE16 = 57631;
constexpr unsigned ID_WINDOW_NEW = 57648;
constexpr unsigned ID_WINDOW_ARRANGE = 57649;
constexpr unsigned ID_WINDOW_CASCADE = 57650;
constexpr unsigned ID_WINDOW_TILE_HORZ = 57651; // "&Nebeneinander\tEnter"
constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;
constexpr unsigned ID_HELP_INDEX = 57666;
constexpr unsigned ID_HELP_USING = 57668;
constexpr unsigned ID_CONTEXT_HELP = 57669;
constexpr unsigned ID_HELP = 57670;
constexpr unsigned ID_DEFAULT_HELP = 57671;

// The application's commands ---------------------------------------------------------------
constexpr unsigned ID_IMPORT_SAMPLE = 32803;      // "&Importiere Sample..."
constexpr unsigned ID_IMPORT_SAMPLE2 = 32805;     // the same, no menu text
constexpr unsigned ID_IMPORT_SAMPLE_DUMP = 33507; // "&Importiere Sample als Dump ..."
constexpr unsigned ID_SYSTEM_SETTINGS = 32808;
constexpr unsigned ID_MEMORY_OVERVIEW = 32975;    // a key only
constexpr unsigned ID_LANGUAGE_GERMAN = 32987;
constexpr unsigned ID_LANGUAGE_ENGLISH = 32988;

// The main frame's commands -------------------------------------------------------------------
constexpr unsigned ID_OPEN_RAM_PROJEKT = 32897; // "&RAM-Wave-Projekt (*.rap)..."
constexpr unsigned ID_OPEN_HD_PROJEKT = 32898;  // "&HD-Wave-Projekt (*.hdp)..."
constexpr unsigned ID_OPEN_VIP = 32899;         // "&Virtuelles Projekt (*.vip)..."
constexpr unsigned ID_OPEN_WAV = 32983;         // "&WAV-Datei (*.wav)..."
constexpr unsigned ID_OPEN_WAV2 = 33528;        // the same, no menu text
constexpr unsigned ID_RECORD = 32903;           // "&Aufnahme..."
constexpr unsigned ID_NEW_VIP = 32907;          // "&Neues Multitrack-Projekt (VIP)..."
constexpr unsigned ID_DELETE_HD_PROJEKT = 32909; // "H&D-Projekt löschen..."
constexpr unsigned ID_LOAD_SESSION = 32985;     // "&Lade Session..."
constexpr unsigned ID_SAVE_SESSION = 32986;     // "&Speichere Session..."
constexpr unsigned ID_SYSTEM_INFO = 33057;      // "System-&Information..."
constexpr unsigned ID_PLAY_CAPS = 290;          // a dialog button
constexpr unsigned ID_DITHER_OPTIONS = 33261;  // "Dithering Optionen..."
constexpr unsigned ID_WINDOW_RESTORE = 33021;   // "Wiederherstellen\tShift+Enter"
constexpr unsigned ID_CLOSE_ALL_WINDOWS = 32980;
constexpr unsigned ID_V8_ON_CARDD = 33230;      // "V8-Kanäle 1 und 2 von der CardD"
constexpr unsigned ID_V8_NOT_ON_CARDD = 33231;  // "V8-Kanäle nicht von der CardD"
constexpr unsigned ID_TIP_OF_THE_DAY = 33232;   // "&Tip des Tages..."
constexpr unsigned ID_IMPORT_EDL = 33504;       // "VIP aus &Schnittliste (EDL) laden..."
constexpr unsigned ID_IMPORT_TOC_VIP = 33535;   // "VIP aus &TOC-Datei laden..."
constexpr unsigned ID_MARKER_MANAGER = 32923;   // "&Marker-Manager..." (project windows)
constexpr unsigned ID_RANGE_MANAGER = 32924;    // "&Bereichs-Manager..." (project windows)

// The project document's commands ---------------------------------------------------------------
constexpr unsigned ID_SAVE_PROJEKT_AS2 = 33038; // Shift+Ctrl+S: the same as Save As
constexpr unsigned ID_SAVE_RANGE_AS = 33077;    // "Kopieren &nach..."
constexpr unsigned ID_SAVE_OBJECT_FILE = 33373; // "Speichere Objekt..."
constexpr unsigned ID_LOAD_OBJECT_FILE = 33374; // "Objekt (*.obj)..."

// The commands above that are items of the main menu, for the check against the menu resource.
inline constexpr unsigned kMenuCommandIds[] = {
    ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ,
    ID_APP_ABOUT, ID_APP_EXIT, ID_HELP_INDEX, ID_IMPORT_SAMPLE, ID_IMPORT_SAMPLE_DUMP,
    ID_SYSTEM_SETTINGS, ID_OPEN_RAM_PROJEKT, ID_OPEN_HD_PROJEKT, ID_OPEN_VIP, ID_OPEN_WAV,
    ID_RECORD, ID_NEW_VIP, ID_DELETE_HD_PROJEKT, ID_LOAD_SESSION, ID_SAVE_SESSION, ID_SYSTEM_INFO,
    ID_WINDOW_RESTORE, ID_V8_ON_CARDD, ID_V8_NOT_ON_CARDD, ID_TIP_OF_THE_DAY, ID_IMPORT_EDL,
    ID_IMPORT_TOC_VIP, ID_SAVE_RANGE_AS, ID_SAVE_OBJECT_FILE, ID_LOAD_OBJECT_FILE,
};
