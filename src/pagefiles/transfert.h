#pragma once
// The move of the personal pages kept in the old fixed folder (~/kalmorin) into the work folder's
// persopag. It writes in persopag as the other writers of its pages do, under the work folder's
// lock, which the caller holds; and it takes a lock on the old folder itself, so that two copies
// of the program (on two work folders) never move from it at once.
#include <QString>
#include <QStringList>
#include <functional>

namespace kal::perso {

// Moves the page folders of `ancien` into `persopag`, each whole, after finishing a move that an
// earlier run left between its copy and the deletion of the old files. Gives the lines of the box
// that says what was done and what stays; empty when there is nothing to say: no old folder (or a
// link: the user's), nothing moved and no page left that should have moved, or another copy of the
// program moving from it. `patienter` is called before each page and between files: the caller
// shows that the program is at work. To be called under the work folder's lock.
QStringList transfererPages(const QString& ancien, const QString& persopag, const std::function<void()>& patienter);

}  // namespace kal::perso
