#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Cells waiting to be handed out again, by reuse identifier, and the factories that
// make new ones when none waits. `Cell` has reuseIdentifier() and prepareForReuse().
template <class Cell>
class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<Cell>(const std::string& reuseIdentifier)>;

    void registerFactory(const std::string& identifier, Factory factory) {
        factories_[identifier] = std::move(factory);
    }
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }

    // A waiting cell (prepared for reuse), else a new one from the factory; null when
    // the identifier has neither.
    std::shared_ptr<Cell> dequeue(const std::string& identifier) {
        auto& waiting = free_[identifier];
        if (!waiting.empty()) {
            auto cell = std::move(waiting.back());
            waiting.pop_back();
            cell->prepareForReuse();
            return cell;
        }
        auto it = factories_.find(identifier);
        if (it == factories_.end() || !it->second) return nullptr;
        auto cell = it->second(identifier);
        if (cell) ++created_;
        return cell;
    }

    void enqueue(std::shared_ptr<Cell> cell) {
        if (cell) free_[cell->reuseIdentifier()].push_back(std::move(cell));
    }

    // How many cells the factories made, for checking that cells are reused.
    std::size_t createdCount() const { return created_; }
    std::size_t waitingCount(const std::string& identifier) const {
        auto it = free_.find(identifier);
        return it == free_.end() ? 0 : it->second.size();
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> free_;
    std::size_t created_ = 0;
};

}  // namespace ui
