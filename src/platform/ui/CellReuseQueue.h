#pragma once

#include "platform/foundation/Log.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Nib.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// The cells a list view knows how to make, by reuse identifier (from a nib or a factory), and the pool of
// cells it has taken off screen. Shared by the table and collection views.
template <class Cell> class CellReuseQueue {
  public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    struct Dequeued {
        std::shared_ptr<Cell> cell;
        bool reused = false;
    };

    // `owner` names the list view in errors ("TableView"); `cellKind` the cells it holds ("table cell").
    CellReuseQueue(std::string owner, std::string cellKind) : owner_(std::move(owner)), cellKind_(std::move(cellKind)) {}

    void registerNib(std::shared_ptr<const Nib> nib, std::string reuseIdentifier) {
        registrations_[std::move(reuseIdentifier)] = Registration{std::move(nib), {}};
    }
    void registerFactory(std::string reuseIdentifier, Factory factory) {
        registrations_[std::move(reuseIdentifier)] = Registration{nullptr, std::move(factory)};
    }

    // A recycled cell after `prepareForReuse()`, or a new one from its registration; an unknown identifier
    // is an error that names `position` ("row 3").
    Result<Dequeued> dequeue(std::string_view reuseIdentifier, const std::string& position) {
        using R = Result<Dequeued>;
        auto registration = registrations_.find(reuseIdentifier);
        if (registration == registrations_.end()) {
            std::string message = owner_ + ": no cell registered for reuse identifier \"" +
                                  std::string(reuseIdentifier) + "\" (" + position + ")";
            Log::print(message);
            return R::failure(ErrorKind::keyNotFound, message);
        }
        if (auto pool = pool_.find(reuseIdentifier); pool != pool_.end() && !pool->second.empty()) {
            auto cell = std::move(pool->second.back());
            pool->second.pop_back();
            cell->prepareForReuse();
            return Dequeued{std::move(cell), true};
        }
        std::shared_ptr<Cell> cell;
        if (const auto& nib = registration->second.nib) {
            auto objects = nib->instantiate();
            if (!objects) {
                Log::print(owner_ + ": " + objects.error().message);
                return objects.error();
            }
            for (const auto& object : *objects) {
                if ((cell = std::dynamic_pointer_cast<Cell>(object))) break;
            }
            if (!cell) {
                return R::failure(ErrorKind::typeMismatch,
                                  owner_ + ": nib \"" + nib->name() + "\" holds no " + cellKind_);
            }
        } else {
            cell = registration->second.factory();
        }
        if (cell->reuseIdentifier().empty()) cell->setReuseIdentifier(std::string(reuseIdentifier));
        return Dequeued{std::move(cell), false};
    }

    // A dequeued cell as the class its caller expects; an error names the class it is instead.
    template <class Typed>
    Result<std::shared_ptr<Typed>> as(Result<std::shared_ptr<Cell>> cell, std::string_view reuseIdentifier) const {
        if (!cell) return cell.error();
        auto typed = std::dynamic_pointer_cast<Typed>(*cell);
        if (!typed) {
            return Result<std::shared_ptr<Typed>>::failure(ErrorKind::typeMismatch,
                                                           owner_ + ": the cell for \"" + std::string(reuseIdentifier) +
                                                               "\" is a " + std::string((*cell)->className()));
        }
        return typed;
    }

    // Puts a cell taken off screen on top of its pool; a cell without an identifier is dropped.
    void recycle(std::shared_ptr<Cell> cell) {
        if (cell && !cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(std::move(cell));
    }

    // Moves a pooled cell to the top of its pool, so that the next dequeue returns it.
    void moveToTop(const std::shared_ptr<Cell>& cell) {
        auto& pool = pool_[cell->reuseIdentifier()];
        pool.erase(std::remove(pool.begin(), pool.end(), cell), pool.end());
        pool.push_back(cell);
    }

    std::size_t pooledCount(std::string_view reuseIdentifier) const {
        auto pool = pool_.find(reuseIdentifier);
        return pool == pool_.end() ? 0 : pool->second.size();
    }

  private:
    struct Registration {
        std::shared_ptr<const Nib> nib;
        Factory factory;
    };

    std::string owner_;
    std::string cellKind_;
    std::map<std::string, Registration, std::less<>> registrations_;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>, std::less<>> pool_;
};

} // namespace zorvane
