#include "events/subject.h"

void IObserver::Update(ISubject*, const std::wstring&, int, EventArg, EventArg) {}

void ISubject::Attach(IObserver* observer, const std::wstring& eventName, int handlerId) {
    items_.emplace_back(observer, eventName, handlerId);
}

void ISubject::DetachAll(IObserver* observer) {
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].observer == observer) matches.push_back(i);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*it));
}

void ISubject::Notify(const std::wstring& eventName, EventArg arg1, EventArg arg2) {
    // Re-read the size each step: handlers may attach or detach while we dispatch. Copy what we
    // pass on, since the vector may reallocate inside Update.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].eventName != eventName) continue;
        IObserver* observer = items_[i].observer;
        std::wstring name = items_[i].eventName;
        int id = items_[i].handlerId;
        observer->Update(this, name, id, arg1, arg2);
    }
}
