/*
 * Translates key codes both ways between the old numbering and Qt's by scanning one shared table,
 * so a pair added there serves both directions. Codes from 0 to 0xfff skip the table.
 */
#include "services/QtKeyCodes.h"

#include <Qt>

namespace {

struct KeyPair {
    int oldCode;
    int key;
};

// No old code or key appears twice, as the scans stop at the first match; order is free. An old
// code below 0x1000 would be unreachable from qtKey, which returns such values before looking.
const KeyPair keyTable[] = {
    {0x1000, Qt::Key_Escape},    {0x1001, Qt::Key_Tab},        {0x1002, Qt::Key_Backtab},
    {0x1003, Qt::Key_Backspace}, {0x1004, Qt::Key_Return},     {0x1005, Qt::Key_Enter},
    {0x1006, Qt::Key_Insert},    {0x1007, Qt::Key_Delete},     {0x1008, Qt::Key_Pause},
    {0x1009, Qt::Key_Print},     {0x100a, Qt::Key_SysReq},     {0x1010, Qt::Key_Home},
    {0x1011, Qt::Key_End},       {0x1012, Qt::Key_Left},       {0x1013, Qt::Key_Up},
    {0x1014, Qt::Key_Right},     {0x1015, Qt::Key_Down},       {0x1016, Qt::Key_PageUp},
    {0x1017, Qt::Key_PageDown},  {0x1020, Qt::Key_Shift},      {0x1021, Qt::Key_Control},
    {0x1022, Qt::Key_Meta},      {0x1023, Qt::Key_Alt},        {0x1024, Qt::Key_CapsLock},
    {0x1025, Qt::Key_NumLock},   {0x1026, Qt::Key_ScrollLock}, {0x1030, Qt::Key_F1},
    {0x1031, Qt::Key_F2},        {0x1032, Qt::Key_F3},         {0x1033, Qt::Key_F4},
    {0x1034, Qt::Key_F5},        {0x1035, Qt::Key_F6},         {0x1036, Qt::Key_F7},
    {0x1037, Qt::Key_F8},        {0x1038, Qt::Key_F9},         {0x1039, Qt::Key_F10},
    {0x103a, Qt::Key_F11},       {0x103b, Qt::Key_F12},        {0x1055, Qt::Key_Menu},
    {0x1058, Qt::Key_Help},
};

} // namespace

namespace QtKeyCodes {

int oldKeyCode(int key)
{
    if (key >= 0 && key < 0x1000)
        return key;
    for (const auto& entry : keyTable)
        if (entry.key == key)
            return entry.oldCode;
    // Negative keys and characters from 0x1000 up, such as 0x20AC, end here too.
    return 0;
}

int qtKey(int oldCode)
{
    // 0x41 comes back unchanged; 0x1012 goes on to the table and gives Qt::Key_Left.
    if (oldCode >= 0 && oldCode < 0x1000)
        return oldCode;
    for (const auto& entry : keyTable)
        if (entry.oldCode == oldCode)
            return entry.key;
    return 0;
}

} // namespace QtKeyCodes
