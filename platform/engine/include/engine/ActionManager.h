#pragma once

#include <cstdint>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Action;
class Node;

// Advances the running actions of every node, in the order the nodes first ran an action and,
// per node, in the order the actions were run. Actions of a node that is not active (outside
// the running scene, or paused) keep their place and wait.
class ActionManager {
  public:
    ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    // Retains the action and starts it on the target. An action that is already running on a
    // node is refused: one action, one node.
    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t numberOfRunningActionsInTarget(const Node* target) const;
    std::size_t numberOfRunningActions() const;

    // One frame. An action added during this call first moves in the next one.
    void update(float dt);
    // Stops and forgets everything (the director's reset).
    void clear();

  private:
    struct Entry {
        Node* target = nullptr;  // not held: a node stops its actions before it goes
        std::vector<RefPtr<Action>> actions;
    };
    Entry* entryFor(const Node* target);
    const Entry* entryFor(const Node* target) const;
    void dropSlot(Entry& entry, std::size_t index);
    void compact();

    std::vector<Entry> entries_;
    uint64_t pass_ = 1;
    bool updating_ = false;
    bool needsCompaction_ = false;
};

}  // namespace engine
