/*
 * Each setter changes the shared state under one mutex, records what changed as a pending flag or
 * attribute name, and notifies outside the lock. WaitChanges gives those pending marks to its
 * caller and clears them, so each change is reported once. The readers copy what they return while
 * holding the same mutex.
 */
#include "tango/DeviceSnapshot.h"

#include <chrono>

void DeviceSnapshot::SetState(TDeviceState state, const std::string &status)
{
    {
        const std::lock_guard lock(FMutex);
        // An unchanged state and status leave nothing pending and wake no one.
        if (state == FState && status == FStatus)
            return;
        FState = state;
        FStatus = status;
        FPendingState = true;
    }
    FChanged.notify_all();
}

void DeviceSnapshot::SetAttributes(std::vector<TDeviceAttribute> attributes)
{
    {
        const std::lock_guard lock(FMutex);
        if (attributes == FAttributes)
            return;
        FAttributes = std::move(attributes);
        FValues.assign(FAttributes.size(), TDeviceValue());
        FIndex.clear();
        for (std::size_t i = 0; i < FAttributes.size(); ++i)
            FIndex[FAttributes[i].Name] = i;
        // Names pending from the old list may not exist in the new one; the Attributes flag marks
        // the whole list as new instead.
        FPendingValues.clear();
        FPendingAttributes = true;
        ++FGeneration;
    }
    FChanged.notify_all();
}

void DeviceSnapshot::SetValues(const std::vector<TDeviceValue> &values)
{
    bool changed = false;
    {
        const std::lock_guard lock(FMutex);
        // Only the overlap is compared: 3 values against 5 attributes leave attributes 3 and 4 as
        // they were, and surplus values are dropped.
        for (std::size_t i = 0; i < values.size() && i < FValues.size(); ++i) {
            if (values[i] == FValues[i])
                continue;
            FValues[i] = values[i];
            FPendingValues.insert(FAttributes[i].Name);
            changed = true;
        }
    }
    if (changed)
        FChanged.notify_all();
}

void DeviceSnapshot::Close()
{
    {
        const std::lock_guard lock(FMutex);
        // FClosed is never reset, so from here on every WaitChanges returns at once with Closed
        // set.
        FClosed = true;
    }
    FChanged.notify_all();
}

TDeviceState DeviceSnapshot::State() const
{
    const std::lock_guard lock(FMutex);
    return FState;
}

std::string DeviceSnapshot::Status() const
{
    const std::lock_guard lock(FMutex);
    return FStatus;
}

std::vector<TDeviceAttribute> DeviceSnapshot::Attributes(unsigned *generation) const
{
    const std::lock_guard lock(FMutex);
    if (generation)
        *generation = FGeneration;
    return FAttributes;
}

unsigned DeviceSnapshot::AttributesGeneration() const
{
    const std::lock_guard lock(FMutex);
    return FGeneration;
}

bool DeviceSnapshot::Find(const std::string &name, TDeviceAttribute *attribute,
                          TDeviceValue *value) const
{
    const std::lock_guard lock(FMutex);
    const auto found = FIndex.find(name);
    if (found == FIndex.end())
        return false;
    if (attribute)
        *attribute = FAttributes[found->second];
    if (value)
        *value = FValues[found->second];
    return true;
}

TDeviceChanges DeviceSnapshot::WaitChanges(int timeoutMs)
{
    std::unique_lock lock(FMutex);
    // The predicate covers spurious wakeups and changes made before the wait began; on timeout the
    // pending marks are returned as they are, possibly none.
    FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return FClosed || FPendingAttributes || FPendingState || !FPendingValues.empty();
    });
    TDeviceChanges changes;
    changes.Closed = FClosed;
    changes.Attributes = FPendingAttributes;
    changes.State = FPendingState;
    changes.Values.assign(FPendingValues.begin(), FPendingValues.end());
    // Cleared while the lock is still held, so a change made after this point goes to the next
    // call and is never reported twice.
    FPendingAttributes = FPendingState = false;
    FPendingValues.clear();
    return changes;
}
