#pragma once
// The context menu of a graph cell: on an analog signal the block edits over the cell's range
// (copy, cut, paste, insert, delete), on a binary one adding and removing transitions at the
// cursor; on both the signal editor and markers at the cursor.

#include <memory>

#include <QPoint>

class QAction;
class QMenu;

namespace orv::widgets {

class QGraph;

// The cell's menu with its entries, status tips and enabled states, not shown.
std::unique_ptr<QMenu> make_menu_signal(QGraph& cell);
// Carries out the chosen entry through the handler it was made with (none, or an action the
// menu did not make: nothing); either way the signal is tainted and the whole view updated.
void carry_out_menu_signal(QGraph& cell, const QAction* chosen);
// Shows the menu modally at a screen position and carries out the choice.
void menu_signal(QGraph& parent, const QPoint& global_pos);

} // namespace orv::widgets
