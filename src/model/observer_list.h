// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace sc {

// The views that subscribed to a document part, told its facts in the order
// they subscribed. Not owned; an observer may remove itself or another while
// it is told, and one removed during a fact is not told it.
// Carries the telling of a fact to the thread its observers live on and
// returns once they were told; a document part without one tells them at
// once on the thread the fact happened on.
class TKFactCarrier {
public:
    virtual ~TKFactCarrier() = default;
    virtual void carry(const std::function<void()>& tell) const = 0;
};

template <class Observer> class TKObserverList {
public:
    void add(Observer& observer) {
        if (std::find(m_observers.begin(), m_observers.end(), &observer) == m_observers.end())
            m_observers.push_back(&observer);
    }
    void remove(Observer& observer) { std::erase(m_observers, &observer); }
    void clear() { m_observers.clear(); }

    template <class... Params, class... Args>
    void notify(void (Observer::*fact)(Params...), Args&&... args) const {
        const std::vector<Observer*> told = m_observers;
        for (Observer* observer : told)
            if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
                (observer->*fact)(args...);
    }
    // Tells the fact through carrier, or at once when there is none.
    template <class... Params, class... Args>
    void notify(const TKFactCarrier* carrier, void (Observer::*fact)(Params...),
                Args&&... args) const {
        if (carrier)
            carrier->carry([&] { notify(fact, args...); });
        else
            notify(fact, std::forward<Args>(args)...);
    }

private:
    std::vector<Observer*> m_observers;
};

} // namespace sc
