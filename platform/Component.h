// Component conventions shared by both subsystems: components are QObjects
// owned by their parent; events are method pointers fired only when assigned.
#pragma once

#include <QObject>

#include <functional>

namespace plat {

// The class library's notify event: fired with the component as Sender.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// Fires `ev` with `sender` when it is assigned.
inline void Fire(const TNotifyEvent &ev, QObject *sender) {
  if (ev)
    ev(sender);
}

} // namespace plat
