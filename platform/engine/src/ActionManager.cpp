/*
 * Runs the actions of many nodes, one entry per node, and steps them once a frame in update(). A
 * node stores the index of its entry in actionSlot_, so lookups need no search, and whoever moves
 * or drops an entry has to keep that number in step. Steps and stops may call back into the
 * manager, so during an update removals just empty slots or clear an entry's target, and compact()
 * closes the gaps afterwards. Additions go to the end of the vectors and may reallocate them, so a
 * reference to an entry must not be used after a callback.
 */
#include "engine/ActionManager.h"

#include <algorithm>

#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    clear();
}

// The slot number alone is not enough: it has to lie in range and the entry has to name this node,
// otherwise the node counts as having no actions.
ActionManager::Entry* ActionManager::entryFor(const Node* target) {
    if (!target || target->actionSlot_ < 0 ||
        static_cast<std::size_t>(target->actionSlot_) >= entries_.size()) {
        return nullptr;
    }
    Entry& e = entries_[static_cast<std::size_t>(target->actionSlot_)];
    return e.target == target ? &e : nullptr;
}

const ActionManager::Entry* ActionManager::entryFor(const Node* target) const {
    return const_cast<ActionManager*>(this)->entryFor(target);
}

void ActionManager::addAction(Action* action, Node* target) {
    // An action that has a target is already running and is left as it is; it must be stopped
    // before it can be added again.
    if (!action || !target || action->getTarget()) {
        return;
    }
    Entry* entry = entryFor(target);
    if (!entry) {
        target->actionSlot_ = static_cast<int>(entries_.size());
        entries_.push_back(Entry{target, {}});
        entry = &entries_.back();
    }
    // pass_ is raised before an update begins, so an action added during one is recognised and
    // takes its first step in the next frame. Otherwise it would be charged for a frame it did not
    // live through.
    action->addedInPass_ = updating_ ? pass_ : 0;
    entry->actions.emplace_back(action);
    // Comes last because the start may add further actions, which can leave entry dangling. The
    // list holds its reference by then.
    action->startWithTarget(target);
}

// Empties the slot instead of erasing it, so the indices of an update in progress still fit. The
// entry is not touched after stop(), which may run code that moves it.
void ActionManager::dropSlot(Entry& entry, std::size_t index) {
    RefPtr<Action> action = std::move(entry.actions[index]);
    if (!action) {
        return;
    }
    needsCompaction_ = true;
    if (action->getTarget()) {
        action->stop();
    }
    action.reset();
    if (!updating_) {
        compact();
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action) {
        return;
    }
    // The entry is found through the action's own target, so an action that is not running is
    // ignored.
    Entry* entry = entryFor(action->getTarget());
    if (!entry) {
        return;
    }
    const auto it = std::find(entry->actions.begin(), entry->actions.end(), action);
    if (it != entry->actions.end()) {
        dropSlot(*entry, static_cast<std::size_t>(it - entry->actions.begin()));
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!entryFor(target)) {
        return;
    }
    // The entry dies at once (the node may be on its way out), and is swept up later.
    Entry& entry = entries_[static_cast<std::size_t>(target->actionSlot_)];
    entry.target = nullptr;
    target->actionSlot_ = -1;
    // Stopped from a local list, as a stop may add actions and reallocate entries_. With the slot
    // at -1, anything added to this node meanwhile gets a new entry.
    std::vector<RefPtr<Action>> actions = std::move(entry.actions);
    entry.actions.clear();
    needsCompaction_ = true;
    for (RefPtr<Action>& a : actions) {
        if (a && a->getTarget()) {
            a->stop();
        }
        a.reset();
    }
    if (!updating_) {
        compact();
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) {
        removeAction(a);
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* a = getActionByTag(tag, target)) {
        removeAction(a);
    }
}

// Gives the earliest added match. The pointer is borrowed and lasts only as long as someone holds
// the action.
Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Entry* entry = entryFor(target);
    if (!entry) {
        return nullptr;
    }
    for (const RefPtr<Action>& a : entry->actions) {
        if (a && a->getTag() == tag) {
            return a;
        }
    }
    return nullptr;
}

// Slots emptied during an update are not counted; actions of an inactive node are.
std::size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
    const Entry* entry = entryFor(target);
    if (!entry) {
        return 0;
    }
    return static_cast<std::size_t>(std::count_if(entry->actions.begin(), entry->actions.end(),
                                                  [](const RefPtr<Action>& a) { return a != nullptr; }));
}

std::size_t ActionManager::numberOfRunningActions() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) {
        n += numberOfRunningActionsInTarget(e.target);
    }
    return n;
}

void ActionManager::update(float dt) {
    ++pass_;
    updating_ = true;
    // Entries and actions added meanwhile go to the ends of their vectors; iterate by index and
    // look the entry up again after every step.
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        Node* target = entries_[e].target;
        if (!target || !target->isActive()) {
            continue;
        }
        const RefPtr<Node> keptTarget(target);  // a step may remove the node from the tree
        for (std::size_t i = 0; i < entries_[e].actions.size(); ++i) {
            // Held through its step, which may stop it and drop it from the list.
            const RefPtr<Action> action = entries_[e].actions[i];
            if (!action || action->addedInPass_ == pass_) {
                continue;
            }
            if (!entries_[e].target->isActive()) {
                break;  // paused or removed by an earlier action
            }
            action->step(dt);
            // The step may have removed the action or the entire entry, so the slot is dropped
            // only if it still holds this very action.
            if (action->isDone() && entries_[e].target == target && i < entries_[e].actions.size() &&
                entries_[e].actions[i] == action) {
                dropSlot(entries_[e], i);
            }
            if (entries_[e].target != target) {
                break;  // all of the node's actions were stopped
            }
        }
    }
    updating_ = false;
    compact();
}

// Moves the live entries forward in order and renumbers their nodes: with entries A, dead, C, the
// last moves to index 1 and its node's slot becomes 1. This must not happen during an update,
// which walks by index.
void ActionManager::compact() {
    if (!needsCompaction_) {
        return;
    }
    needsCompaction_ = false;
    std::size_t out = 0;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        Entry& entry = entries_[e];
        std::erase(entry.actions, nullptr);
        if (!entry.target) {
            continue;
        }
        if (entry.actions.empty()) {
            // A node without actions loses its entry, and the -1 makes the next addAction() create
            // a new one.
            entry.target->actionSlot_ = -1;
            continue;
        }
        if (out != e) {
            entries_[out] = std::move(entry);
        }
        entries_[out].target->actionSlot_ = static_cast<int>(out);
        ++out;
    }
    entries_.resize(out);
}

void ActionManager::clear() {
    const bool wasUpdating = updating_;
    // Acting as if an update were running puts off compaction, so indices hold during the loop.
    // The size is read again each time, so entries added by a stop are cleared as well.
    updating_ = true;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        if (entries_[e].target) {
            removeAllActionsFromTarget(entries_[e].target);
        }
    }
    updating_ = wasUpdating;
    // Inside a real update the dead entries stay, and that update sweeps them up when it ends.
    if (!updating_) {
        entries_.clear();
        needsCompaction_ = false;
    }
}

}  // namespace engine
