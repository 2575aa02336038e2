/*
 * Pins down which observers an event reaches, in which order, and what attaching or detaching in
 * the middle of a dispatch does. The Subject tests write to one log shared by their observers, so
 * a single vector comparison covers order as well as arguments. The HandlerTable tests add the
 * step from a handler id to a member function, using a table that belongs to the observer's class
 * and therefore outlives the instances.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/subject.h"

namespace {

// The defaulted equality compares all five fields, so a wrong handler id or argument fails a log
// comparison as surely as a wrong order.
struct Delivery {
    std::string who;
    std::wstring name;
    int handlerId;
    EventArg arg1, arg2;
    bool operator==(const Delivery&) const = default;
};

// Records every Update; optionally runs an action inside the first delivery.
class RecordingObserver : public IObserver {
public:
    // The log is held by reference and shared between observers, so it must outlive them; the
    // tests declare it first.
    RecordingObserver(std::string who, std::vector<Delivery>& log) : who_(std::move(who)), log_(log) {}
    void Update(ISubject* subject, const std::wstring& eventName, int handlerId, EventArg a1, EventArg a2) override {
        log_.push_back({who_, eventName, handlerId, a1, a2});
        if (action) {
            // Moved out and cleared before it runs, so an Update that re-enters during the action
            // finds none to repeat. The explicit null is needed because a moved-from std::function
            // is left in an unspecified state.
            auto run = std::move(action);
            action = nullptr;
            run(subject);
        }
    }
    std::function<void(ISubject*)> action;

private:
    std::string who_;
    std::vector<Delivery>& log_;
};

class Source : public ISubject {};

TEST(Subject, DeliversExactNamesInAttachmentOrder) {
    std::vector<Delivery> log;
    Source s;
    RecordingObserver a("a", log), b("b", log);
    s.Attach(&a, L"LeftClicked", 3);
    s.Attach(&b, L"LeftClicked", 5);
    s.Attach(&a, L"LeftClicked", 4);  // a duplicate delivers again, in order
    s.Attach(&b, L"MouseMove", 1);

    struct Case {
        const wchar_t* event;
        std::vector<Delivery> expected;
    } cases[] = {
        {L"LeftClicked",
         {{"a", L"LeftClicked", 3, 10, 20}, {"b", L"LeftClicked", 5, 10, 20}, {"a", L"LeftClicked", 4, 10, 20}}},
        {L"leftclicked", {}},  // names are case-sensitive
        {L"LeftClicked ", {}},
        {L"Unknown", {}},  // no subscription: nothing happens
        {L"MouseMove", {{"b", L"MouseMove", 1, 10, 20}}},
    };
    for (const auto& c : cases) {
        log.clear();
        s.Notify(c.event, 10, 20);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(Subject, PointerWideArguments) {
    std::vector<Delivery> log;
    Source s;
    RecordingObserver a("a", log);
    s.Attach(&a, L"Loaded", 0);
    int object = 0;
    // An address and a negative number both have to survive the trip; a 32-bit argument could not
    // carry the address on a 64-bit build.
    s.Notify(L"Loaded", reinterpret_cast<EventArg>(&object), -1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(reinterpret_cast<int*>(log[0].arg1), &object);
    EXPECT_EQ(log[0].arg2, -1);
}

TEST(Subject, AttachDuringDispatchIsVisitedInTheSamePass) {
    std::vector<Delivery> log;
    Source s;
    RecordingObserver a("a", log), late("late", log);
    s.Attach(&a, L"Completed", 0);
    // Many attachments force the list to grow (and move) while it is being walked.
    a.action = [&](ISubject* subject) {
        // Only the last of the 64 uses the dispatched name, so its delivery shows that the walk
        // reaches the end of the grown list; the other 63 are passed over.
        for (int i = 0; i < 64; ++i) subject->Attach(&late, i == 63 ? L"Completed" : L"Other", i);
    };
    s.Notify(L"Completed", 100, 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], (Delivery{"late", L"Completed", 63, 100, 0}));
}

TEST(Subject, DetachAll) {
    std::vector<Delivery> log;
    Source s;
    RecordingObserver a("a", log), b("b", log), stranger("x", log);
    s.Attach(&a, L"E", 0);
    s.Attach(&b, L"E", 1);
    s.Attach(&a, L"F", 2);
    s.Attach(&a, L"E", 3);
    s.DetachAll(&stranger);  // no subscriptions: nothing changes
    EXPECT_EQ(s.SubscriptionCount(), 4u);
    // Removes three entries under two event names in one call, leaving b's: 4 - 3 = 1.
    s.DetachAll(&a);
    EXPECT_EQ(s.SubscriptionCount(), 1u);
    s.Notify(L"E", 0, 0);
    s.Notify(L"F", 0, 0);
    EXPECT_EQ(log, (std::vector<Delivery>{{"b", L"E", 1, 0, 0}}));
}

TEST(Subject, DetachDuringDispatchNeverReadsPastTheEnd) {
    std::vector<Delivery> log;
    Source s;
    RecordingObserver a("a", log), b("b", log), c("c", log);
    s.Attach(&a, L"E", 0);
    s.Attach(&b, L"E", 0);
    s.Attach(&c, L"E", 0);
    // Runs while the walk is at the first of three entries and cuts the list to one, so the length
    // has to be checked again before going on.
    a.action = [&](ISubject* subject) {
        subject->DetachAll(&b);
        subject->DetachAll(&c);
    };
    s.Notify(L"E", 0, 0);
    EXPECT_EQ(log.size(), 1u);
}

// An observer class with a handler table.
class CTableObserver : public CObserverOf<CTableObserver> {
public:
    void OnLoaded(ISubject*, EventArg a1, EventArg) { calls.push_back("loaded " + std::to_string(a1)); }
    void OnPlaying(ISubject*, EventArg, EventArg a2) { calls.push_back("playing " + std::to_string(a2)); }
    void OnStopped(ISubject* s, EventArg, EventArg) { calls.push_back(s ? "stopped" : "stopped-null"); }
    // The order of these calls fixes the ids: OnLoaded 0, OnPlaying 1, OnStopped 2.
    void Wire(ISubject& s) {
        Subscribe(s, L"Loaded", &CTableObserver::OnLoaded);
        Subscribe(s, L"Playing", &CTableObserver::OnPlaying);
        Subscribe(s, L"Reloaded", &CTableObserver::OnLoaded);  // same method: same id
        Subscribe(s, L"Stopped", &CTableObserver::OnStopped);
    }
    std::vector<std::string> calls;
};

class COtherObserver : public CObserverOf<COtherObserver> {
public:
    void OnAny(ISubject*, EventArg, EventArg) { ++count; }
    void Wire(ISubject& s) { Subscribe(s, L"Loaded", &COtherObserver::OnAny); }
    int count = 0;
};

TEST(HandlerTable, IdsByFirstRegistrationAndDispatch) {
    Source s;
    CTableObserver first, second;
    first.Wire(s);
    second.Wire(s);  // the table is per class: a second instance reuses the ids
    // Four subscriptions name three methods, and registering a known method again returns its
    // existing id, so the Register calls below act as lookups.
    EXPECT_EQ(CTableObserver::HandlerTable().Size(), 3u);
    EXPECT_EQ(CTableObserver::HandlerTable().Register(&CTableObserver::OnLoaded), 0);
    EXPECT_EQ(CTableObserver::HandlerTable().Register(&CTableObserver::OnPlaying), 1);
    EXPECT_EQ(CTableObserver::HandlerTable().Register(&CTableObserver::OnStopped), 2);
    EXPECT_EQ(CTableObserver::HandlerTable().Find(3), nullptr);
    EXPECT_EQ(CTableObserver::HandlerTable().Find(-1), nullptr);

    COtherObserver other;
    other.Wire(s);
    EXPECT_EQ(COtherObserver::HandlerTable().Size(), 1u);  // its own table starts at 0

    s.Notify(L"Loaded", 7, 0);
    s.Notify(L"Reloaded", 8, 0);
    s.Notify(L"Playing", 0, 9);
    s.Notify(L"Stopped", 0, 0);
    const std::vector<std::string> expected{"loaded 7", "loaded 8", "playing 9", "stopped"};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected);
    // Reloaded reaches the two table observers but not this one, which subscribed to Loaded alone.
    EXPECT_EQ(other.count, 1);
}

TEST(HandlerTable, IdMinusOneAndUnknownIdsRunNothing) {
    Source s;
    CTableObserver o;
    // Fills the table first, so the ids below run nothing because they are out of range and not
    // because the table is empty.
    o.Wire(s);
    s.Attach(&o, L"NoHandler", -1);
    s.Attach(&o, L"Unknown", 1000);
    s.Notify(L"NoHandler", 1, 1);
    s.Notify(L"Unknown", 1, 1);
    EXPECT_TRUE(o.calls.empty());

    // The base observer's Update does nothing at all.
    IObserver plain;
    s.Attach(&plain, L"Loaded", 0);
    s.Notify(L"Loaded", 5, 0);
    EXPECT_EQ(o.calls, std::vector<std::string>{"loaded 5"});
}

}  // namespace
