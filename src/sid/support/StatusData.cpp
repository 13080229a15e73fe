#include "sid/support/StatusData.h"

#include "sid/support/FileSpec.h"

#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>

namespace Sid {

namespace {

template <class T, Record::Kind K> class ValueRecord final : public Record {
public:
    explicit ValueRecord(T value) : Record(K), value(std::move(value)) {}
    T value;
};

using RecordStatus = ValueRecord<Status, Record::kStatus>;
using RecordUint32 = ValueRecord<unsigned int, Record::kUint32>;
using RecordInt32 = ValueRecord<int, Record::kInt32>;
using RecordDouble = ValueRecord<double, Record::kDouble>;
using RecordString = ValueRecord<std::optional<std::string>, Record::kString>;
using RecordFileSpec = ValueRecord<FileSpec, Record::kFileSpec>;

using List = std::deque<std::unique_ptr<Record>>;

struct Store {
    std::optional<List> published;
    std::optional<List> building;
    std::optional<List> reading;
};

Store*& theStore()
{
    static Store* store = nullptr;
    return store;
}

template <class R, class V> void push(V&& value)
{
    Store* store = theStore();
    if (!store || !store->building)
        return;
    try {
        store->building->push_back(std::make_unique<R>(std::forward<V>(value)));
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

// Takes the next record off the list being read; 3071 when it is of another kind.
template <class R> Status pop(const R*& record, std::unique_ptr<Record>& holder)
{
    Store* store = theStore();
    if (!store)
        return kStatusDataInactive;
    if (!store->reading || store->reading->empty())
        return kStatusDataWrongKind;
    holder = std::move(store->reading->front());
    store->reading->pop_front();
    record = dynamic_cast<const R*>(holder.get());
    return record ? kSuccess : kStatusDataWrongKind;
}

template <class R, class T> Status popValue(T& value)
{
    const R* record = nullptr;
    std::unique_ptr<Record> holder;
    const Status status = pop(record, holder);
    if (status == kSuccess)
        value = record->value;
    return status;
}

} // namespace

Status UtilStatusData::initialize()
{
    if (theStore())
        return kStatusDataInactive;
    theStore() = new (std::nothrow) Store;
    return theStore() ? kSuccess : kOutOfMemory;
}

Status UtilStatusData::terminate()
{
    if (!theStore())
        return kStatusDataInactive;
    delete theStore();
    theStore() = nullptr;
    return kSuccess;
}

bool UtilStatusData::isActive()
{
    return theStore() != nullptr;
}

void UtilStatusData::clear()
{
    if (Store* store = theStore())
        store->published.reset();
}

void UtilStatusData::pushBegin(Status status)
{
    Store* store = theStore();
    if (!store)
        return;
    store->published.reset();
    store->building.emplace();
    push<RecordStatus>(status);
}

void UtilStatusData::pushUint32(unsigned int value)
{
    push<RecordUint32>(value);
}

void UtilStatusData::pushInt32(int value)
{
    push<RecordInt32>(value);
}

void UtilStatusData::pushDouble(double value)
{
    push<RecordDouble>(value);
}

void UtilStatusData::pushString(const char* text)
{
    if (!theStore())
        return;
    try {
        push<RecordString>(text ? std::optional<std::string>(text) : std::nullopt);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

void UtilStatusData::pushFileSpec(const FileSpec& spec)
{
    if (theStore())
        push<RecordFileSpec>(FileSpec(spec));
}

void UtilStatusData::pushEnd()
{
    Store* store = theStore();
    if (!store || !store->building)
        return;
    store->published = std::move(store->building);
    store->building.reset();
}

Status UtilStatusData::popBegin(Status& status)
{
    Store* store = theStore();
    if (!store || !store->published)
        return kStatusDataInactive;
    store->reading = std::move(store->published);
    store->published.reset();
    return popValue<RecordStatus>(status);
}

Status UtilStatusData::popUint32(unsigned int& value)
{
    return popValue<RecordUint32>(value);
}

Status UtilStatusData::popInt32(int& value)
{
    return popValue<RecordInt32>(value);
}

Status UtilStatusData::popDouble(double& value)
{
    return popValue<RecordDouble>(value);
}

Status UtilStatusData::popString(char*& text)
{
    std::optional<std::string> value;
    const Status status = popValue<RecordString>(value);
    if (status != kSuccess)
        return status;
    text = nullptr;
    if (value) {
        text = new (std::nothrow) char[value->size() + 1];
        if (!text)
            throw UtilException(kOutOfMemory);
        std::memcpy(text, value->c_str(), value->size() + 1);
    }
    return kSuccess;
}

Status UtilStatusData::popFileSpec(FileSpec& spec)
{
    return popValue<RecordFileSpec>(spec);
}

Status UtilStatusData::popEnd()
{
    if (!theStore())
        return kStatusDataInactive;
    return popRemainder();
}

Status UtilStatusData::popRemainder()
{
    if (Store* store = theStore())
        store->reading.reset();
    return kSuccess;
}

} // namespace Sid
