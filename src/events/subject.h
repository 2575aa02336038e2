#pragma once
// Named events: subjects raise them, observers receive them, synchronously and in subscription
// order. Everything here lives on the user-interface thread and holds no lock; worker threads never
// raise events (they post to the UI thread instead).
#include <cstdint>
#include <string>
#include <vector>

class ISubject;

// Event arguments are integers wide enough to hold an object pointer.
using EventArg = std::intptr_t;

class IObserver {
public:
    virtual void Update(ISubject* subject, const std::wstring& eventName, int handlerId, EventArg arg1, EventArg arg2);
    virtual ~IObserver() = default;
};

class ISubject {
public:
    class CItem {
    public:
        CItem(IObserver* o, std::wstring name, int id) : observer(o), eventName(std::move(name)), handlerId(id) {}
        virtual ~CItem() = default;
        CItem(const CItem&) = default;
        CItem& operator=(const CItem&) = default;
        IObserver* observer;     // not owned
        std::wstring eventName;  // exact, case-sensitive
        int handlerId;           // meaningful to the observer's class only; -1: no handler
    };

    virtual ~ISubject() = default;

    // Appends a subscription; duplicates are allowed and deliver twice.
    void Attach(IObserver* observer, const std::wstring& eventName, int handlerId);
    // Removes every subscription of the observer, whatever its name.
    void DetachAll(IObserver* observer);
    // Delivers to each subscription of that exact name. The count is re-read before each step, so a
    // subscription added by a handler is visited in the same pass and a removal never reads past
    // the end.
    void Notify(const std::wstring& eventName, EventArg arg1, EventArg arg2);

    std::size_t SubscriptionCount() const { return items_.size(); }

private:
    std::vector<CItem> items_;
};

// Per-class handler table: ids 0, 1, 2, ... in the order of first registration; a method registered
// again keeps its id. One table per observer class, shared by its instances.
template <class T>
class CHandlerTable {
public:
    using Handler = void (T::*)(ISubject*, EventArg, EventArg);

    int Register(Handler handler) {
        for (std::size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i] == handler) return static_cast<int>(i);
        handlers_.push_back(handler);
        return static_cast<int>(handlers_.size() - 1);
    }
    Handler Find(int id) const {
        if (id < 0 || static_cast<std::size_t>(id) >= handlers_.size()) return nullptr;
        return handlers_[static_cast<std::size_t>(id)];
    }
    std::size_t Size() const { return handlers_.size(); }

private:
    std::vector<Handler> handlers_;
};

// Base for observer classes with a handler table:
//   class CFoo : public CObserverOf<CFoo> { void OnLoaded(ISubject*, EventArg, EventArg); };
//   Subscribe(engine, L"Loaded", &CFoo::OnLoaded);
template <class T>
class CObserverOf : public IObserver {
public:
    static CHandlerTable<T>& HandlerTable() {
        static CHandlerTable<T> table;
        return table;
    }
    void Update(ISubject* subject, const std::wstring&, int handlerId, EventArg arg1, EventArg arg2) override {
        if (handlerId == -1) return;
        auto handler = HandlerTable().Find(handlerId);
        if (handler) (static_cast<T*>(this)->*handler)(subject, arg1, arg2);
    }

protected:
    void Subscribe(ISubject& subject, const std::wstring& eventName, typename CHandlerTable<T>::Handler handler) {
        subject.Attach(this, eventName, HandlerTable().Register(handler));
    }
};
