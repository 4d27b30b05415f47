/*
 * Keeps the menus as fixed tables of English captions and command numbers, and hands out the one
 * that belongs to a resource number. The tables are built on first use and live until the program
 * ends, so callers may hold the returned reference. A separator has a null text, so a reader must
 * test the command before using the caption.
 */
#include "resources/menus.h"

namespace pbook {

using namespace command;

const std::vector<Popup>& MenuResource(int id) {
    static const std::vector<Popup> mainMenu = {
        {"&File", {{kNewContact, "&New Contact"}, {kEditContact, "&Edit Contact"}, {kDeleteContact, "&Delete Contact"},
                   {0, nullptr}, {kImportVCards, "&Import vCards..."}, {kExportVCards, "Ex&port vCards..."},
                   {0, nullptr}, {kExit, "E&xit"}}},
        {"&View", {{kFirstLast, "&First Name / Last Name"}, {kLastFirst, "&Last Name / First Name"}, {0, nullptr},
                   {kViewByCompany, "&View By Company"}}},
        {"&Dial", {{kCallContact, "&Call Contact"}, {0, nullptr}, {kAddSpeedDial, "&Add Speed Dial Entry For Contact"},
                   {kSpeedDialManagement, "&Speed Dial Management"}}},
        {"&Help", {{kOnlineHelp, "&Online Help"}, {0, nullptr}, {kAbout, "&About Phone Book"}}},
    };
    // A context menu is a table with a single popup. Its entries reuse the command numbers of the
    // menu bar, so a new number here would need handling of its own.
    static const std::vector<Popup> treeMenu = {
        {"Contact", {{kCallContact, "&Call Contact"}, {0, nullptr}, {kNewContact, "&New Contact"},
                     {kEditContact, "&Edit Contact"}, {kDeleteContact, "&Delete Contact"}, {0, nullptr},
                     {kAddSpeedDial, "&Add Speed Dial Entry For Contact"},
                     {kSpeedDialManagement, "&Speed Dial Management"}, {0, nullptr},
                     {kFirstLast, "&First Name / Last Name"}, {kLastFirst, "&Last Name / First Name"},
                     {kViewByCompany, "&View By Company"}}},
    };
    static const std::vector<Popup> numberMenu = {
        {"Number", {{kCallContact, "&Call Contact"}, {kAddSpeedDial, "&Add Speed Dial Entry For Contact"}}},
    };
    // Static as well, because an unknown id is answered with a reference that must outlive the
    // call.
    static const std::vector<Popup> none;
    switch (id) {
    case kMainMenu: return mainMenu;
    case kTreeContextMenu: return treeMenu;
    case kNumberPopupMenu: return numberMenu;
    default: return none;
    }
}

}  // namespace pbook
