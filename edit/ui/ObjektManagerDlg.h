// The object manager "Objekt-Manager" (command 32981): every object of a VIP in time order; the
// list's selection is the objects' selection, a text search selects the objects whose lines hold
// it, a double click centres the view on an object, "Play" plays the first selected object once
// (or stops). While it is open it is the program's one object manager, so playback can step its
// selection from object to object (ObjektManagerPlayNext).
//
// GUI thread only.
#pragma once

#include "edit/ObjectManager.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ProjektInfo;

inline constexpr unsigned IDD_OBJEKT_MANAGER = 144;
inline constexpr int IDC_OM_LIST = 207;
inline constexpr int IDC_OM_SEARCH = 268;
inline constexpr int IDC_OM_TEXT = 269;
inline constexpr int IDC_OM_PLAY = 101;

DialogTemplate ObjektManagerDlgTemplate();

class CObjektManagerDlg : public CDialog {
public:
    // centre: puts the active display section's centre on a VIP position (the shell's views).
    CObjektManagerDlg(ProjektInfo* vip, std::function<void(ProjektInfo*, int32_t)> centre, CWnd* parent = nullptr);
    ~CObjektManagerDlg() override;

    const std::vector<ObjectLine>& Lines() const { return m_lines; }
    // The line under the caret gives up its selection to the next line.
    void PlayNext();

protected:
    bool OnInitDialog() override;

private:
    void SelectionToObjects();
    void ObjectsToSelection();
    void Search();
    void Play();

    ProjektInfo* m_vip;
    std::function<void(ProjektInfo*, int32_t)> m_centre;
    std::vector<ObjectLine> m_lines;
    bool m_filling = false;
};

// Runs the dialog modally.
void OpenObjektManager(ProjektInfo* vip, std::function<void(ProjektInfo*, int32_t)> centre, CWnd* parent = nullptr);
// With the object manager open: the next object's line becomes the selected one. Nothing else.
void ObjektManagerPlayNext();
// The open object manager, or null.
CObjektManagerDlg* OpenObjektManagerDlg();

class PlayParticipant;
// The editing's part in a play that steps through the objects (engine/play/PlayParticipants.h): at
// the end of each object's play the open object manager selects the next line, and the next
// object after the master unit's position becomes the range. app/ registers it.
PlayParticipant& ObjectStepPlayParticipant();
