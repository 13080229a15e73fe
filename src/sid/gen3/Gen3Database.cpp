/*
 * Keeps a forest of proxies, each of which can produce, cache and write one object. Scanning a
 * stream reads only headers and records where each content lies; the content is read when a proxy
 * is first loaded, and a container then scans its remaining bytes for child proxies. Loading swaps
 * the proxy's implementation for one that holds the object in memory, so later writes use that
 * object and no longer the source. Two trees result: proxies own their child proxies, while loaded
 * objects are linked to each other but owned by their proxies. Source streams are held by
 * reference and must outlive the proxies that read from them.
 */
#include "sid/gen3/Gen3Database.h"

#include "sid/gen3/Gen3Status.h"
#include "sid/support/IOStreamUtils.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Sid {

// Returns -1 when the position or the end cannot be found, and 0 when the position is at or past
// the end, so a caller can tell an unknown size from an empty rest.
std::int64_t bytesLeftIn(IOStreamInf& stream)
{
    const std::int64_t position = stream.tell();
    const std::int64_t end = IOStreamUtils::getEndPos(stream);
    if (position < 0 || end < 0)
        return -1;
    return end > position ? end - position : 0;
}

// ---- tree

Gen3TreeNode::~Gen3TreeNode()
{
    // The list is emptied and each child's parent cleared before any delete; otherwise a child's
    // destructor would call removeNode on this node while it is being destroyed.
    std::vector<Gen3TreeNode*> children;
    children.swap(children_);
    for (Gen3TreeNode* child : children) {
        child->parent_ = nullptr;
        if (ownsChildren_)
            delete child;
    }
    if (parent_)
        parent_->removeNode(this);
}

// The child's former parent is not told, so a caller that moves a node unlinks it first, as
// addProxyByObject does.
void Gen3TreeNode::addChildNode(Gen3TreeNode* child)
{
    children_.push_back(child);
    child->parent_ = this;
}

// Direct children are tried before the search descends. On success the caller holds a node without
// a parent and is responsible for it; false means the node is not below this one, which includes
// passing this node itself.
bool Gen3TreeNode::removeNode(const Gen3TreeNode* node)
{
    const auto found = std::find(children_.begin(), children_.end(), node);
    if (found != children_.end()) {
        (*found)->parent_ = nullptr;
        children_.erase(found);
        return true;
    }
    return std::any_of(children_.begin(), children_.end(), [node](Gen3TreeNode* c) { return c->removeNode(node); });
}

// Counts the node itself, so a leaf gives 1 and a node with two leaves gives 3.
std::size_t Gen3TreeNode::getNumNodes() const
{
    std::size_t count = 1;
    for (const Gen3TreeNode* child : children_)
        count += child->getNumNodes();
    return count;
}

// The visitor must not add or remove children of a node being walked, because the loop iterates
// over the live list.
Status Gen3TreeNode::visitNodes(VisitorData* visitor)
{
    if (const Status status = visitor->invoke(this))
        return status;
    for (Gen3TreeNode* child : children_)
        if (const Status status = child->visitNodes(visitor))
            return status;
    return kSuccess;
}

Status Gen3TreeNode::visitNodesConst(VisitorDataConst* visitor) const
{
    if (const Status status = visitor->invoke(this))
        return status;
    for (const Gen3TreeNode* child : children_)
        if (const Status status = child->visitNodesConst(visitor))
            return status;
    return kSuccess;
}

// ---- proxies

DBObjectProxy::DBObjectProxy(DB& db, const DBObjectType& type) : db_(db), type_(type.createCopy()) {}

// The copied implementation is bound to this new proxy, not to the other one, since it reaches its
// type, database and children through that reference.
DBObjectProxy::DBObjectProxy(DB& db, const DBObjectProxy* other) : db_(db), type_(other->type_->createCopy())
{
    if (other->imp_)
        imp_ = other->imp_->newCopy(*this);
}

// Members go before the base class, so the loaded object dies before the child proxies. Its
// destructor clears the parent pointers of linked child objects, which keeps them from reaching
// back to it when their own proxies destroy them later.
DBObjectProxy::~DBObjectProxy() = default;

// Loads nothing: an unloaded proxy compares unequal to every proxy, even to itself.
bool DBObjectProxy::operator==(const DBObjectProxy& other) const
{
    const DBObject* a = getObject();
    const DBObject* b = other.getObject();
    return a && b && *a == *b;
}

// The first call runs the implementation and caches its result; later calls return the same
// pointer. The object belongs to the proxy, so callers must not delete it.
Status DBObjectProxy::loadObject(DBObject*& object, bool recursive)
{
    object = getObject();
    if (!object) {
        if (!imp_)
            return kGen3Missing;
        std::unique_ptr<DBObject> loaded;
        if (const Status status = imp_->loadObject(loaded))
            return status;
        // An implementation may report success without an object; that becomes an error here, so
        // success always comes with a non-null pointer.
        if (!loaded)
            return kGen3Missing;
        object = loaded.get();
        // The pointer was taken before the move and stays valid, because only ownership changes
        // hands. The assignment also destroys the implementation that did the loading.
        imp_ = std::make_unique<DBObjectProxyImpObject>(*this, std::move(loaded));
    }
    if (recursive) {
        // The children are read only after the object is loaded, because loading a container from
        // a stream is what adds its child proxies.
        for (Gen3TreeNode* node : getChildren()) {
            DBObject* child = nullptr;
            if (const Status status = static_cast<DBObjectProxy*>(node)->loadObject(child, true))
                return status;
            // A repeated recursive load finds the children already linked; adding them again would
            // put duplicates in the object's list.
            if (child->getParent() != object)
                object->addChildNode(child);
        }
        // Each child object is owned by its own proxy, so the parent object must not delete it as
        // well.
        object->setOwnsChildren(false);
    }
    return kSuccess;
}

Status DBObjectProxy::write(IOStreamWriter<true>& writer) const
{
    return imp_ ? imp_->write(writer) : kGen3Missing;
}

Status DBObjectProxy::writeData(IOStreamWriter<true>& writer) const
{
    return imp_ ? imp_->writeData(writer, 0) : kGen3Missing;
}

// The content length is known only once the content is written, so the header goes out first and
// is corrected afterwards. If the content starts at 108 and ends at 358, the length stored is 250.
// For a loaded container this includes the headers and contents of its children.
Status DBObjectProxyImp::write(IOStreamWriter<true>& writer) const
{
    const std::int64_t headerStart = writer.tell();
    if (headerStart < 0)
        return kGen3ShortWrite;
    std::int64_t lengthPosition = 0;
    if (const Status status = proxy_.getObjectType().writeHeader(writer, lengthPosition))
        return status;
    const std::int64_t contentStart = writer.tell();
    if (contentStart < 0)
        return kGen3ShortWrite;
    if (const Status status = writeData(writer, headerStart))
        return status;
    const std::int64_t end = writer.tell();
    if (end < 0)
        return kGen3ShortWrite;
    return proxy_.getObjectType().rewriteHeader(writer, lengthPosition, end - contentStart);
}

// The copy reads the same stream at the same offset; no content is read or duplicated here.
std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpStream::newCopy(DBObjectProxy& proxy) const
{
    return std::make_unique<DBObjectProxyImpStream>(proxy, stream_, offset_, length_);
}

// Creates the object and its reader before touching the stream, then reads at the recorded offset
// and puts the stream back where it was. The restore matters because callers and other proxies may
// share the stream. On any failure the object is dropped, so a caller never receives a half-read
// one.
Status DBObjectProxyImpStream::loadObject(std::unique_ptr<DBObject>& object)
{
    DB& db = proxy_.getDatabase();
    object = db.createObject(proxy_.getObjectType());
    if (!object)
        return kGen3Missing;
    const std::unique_ptr<DBObjectReader> reader = db.createObjectReader(*object);
    if (!reader) {
        object.reset();
        return kGen3Missing;
    }
    const std::int64_t saved = stream_.tell();
    if (saved < 0) {
        object.reset();
        return kGen3BadClient;
    }
    Status status = stream_.seek(offset_, kSeekFromStart);
    if (status == kSuccess) {
        IOStreamReader<true> in(stream_);
        const bool toEnd = length_ == std::numeric_limits<std::uint64_t>::max();
        status = reader->read(in, toEnd ? -1 : static_cast<std::int64_t>(length_));
        if (status == kSuccess && object->isContainer() && !toEnd) {
            // Whatever the reader left unread holds the children. With offset 40, length 100 and
            // the reader stopping at 60, the child scan gets a budget of 80.
            const std::int64_t position = stream_.tell();
            if (position < 0)
                status = kGen3ShortRead;
            else
                status = db.addProxiesByStream(&proxy_, in, static_cast<std::int64_t>(length_) - (position - offset_));
        }
    }
    // The position is restored after a failed read too, but an earlier error takes precedence over
    // one from this seek.
    const Status back = stream_.seek(saved, kSeekFromStart);
    if (status == kSuccess)
        status = back;
    if (status)
        object.reset();
    return status;
}

// Copies the raw bytes without building the object. For a container those bytes already include
// its children, so the child proxies are not visited. A closed stream is opened for the copy and
// closed again; an open one gets its position back.
Status DBObjectProxyImpStream::writeData(IOStreamWriter<true>& writer, std::int64_t) const
{
    const bool wasOpen = stream_.isOpen();
    std::int64_t saved = 0;
    if (wasOpen) {
        saved = stream_.tell();
        if (saved < 0)
            return kGen3BadClient;
    } else if (const Status status = stream_.open()) {
        return status;
    }
    Status status = stream_.seek(offset_, kSeekFromStart);
    if (status == kSuccess) {
        // The unsigned length has to fit a signed count, so all ones, meaning to the end, becomes
        // the largest signed value.
        const std::int64_t count =
            length_ == std::numeric_limits<std::uint64_t>::max()
                ? std::numeric_limits<std::int64_t>::max()
                : static_cast<std::int64_t>(std::min<std::uint64_t>(length_, std::numeric_limits<std::int64_t>::max()));
        status = IOStreamUtils::copyStream(writer.getStream(), stream_, count);
    }
    // The seek in the condition runs even when the copy failed; its status is kept only if the
    // copy succeeded.
    if (!wasOpen)
        stream_.close();
    else if (const Status back = stream_.seek(saved, kSeekFromStart); status == kSuccess)
        status = back;
    return status;
}

// Each proxy owns its object alone, so a copied proxy needs its own duplicate; a null object stays
// null.
std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpObject::newCopy(DBObjectProxy& proxy) const
{
    return std::make_unique<DBObjectProxyImpObject>(proxy, object_ ? object_->createCopy() : nullptr);
}

// DBObjectProxy::loadObject returns a held object directly and gets here only when the object is
// null, which it then reports as kGen3Missing.
Status DBObjectProxyImpObject::loadObject(std::unique_ptr<DBObject>& object)
{
    object = object_ ? object_->createCopy() : nullptr;
    return kSuccess;
}

// Writes the object's own content, then its children with their headers. The children come from
// the proxy tree and not from the object's list, so unloaded ones are written too, each by its own
// implementation.
Status DBObjectProxyImpObject::writeData(IOStreamWriter<true>& writer, std::int64_t) const
{
    if (!object_)
        return kGen3Missing;
    const std::unique_ptr<DBObjectWriter> objectWriter = proxy_.getDatabase().createObjectWriter(*object_);
    if (!objectWriter)
        return kGen3Missing;
    if (const Status status = objectWriter->write(writer))
        return status;
    if (object_->isContainer())
        for (const Gen3TreeNode* node : proxy_.getChildren())
            if (const Status status = static_cast<const DBObjectProxy*>(node)->write(writer))
                return status;
    return kSuccess;
}

std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpIndirectStream::newCopy(DBObjectProxy& proxy) const
{
    return std::make_unique<DBObjectProxyImpIndirectStream>(proxy, delegate_);
}

// The delegate can only write, so its output goes to a temporary stream that is rewound and read
// back. The position after writing serves as the content length. Unlike the plain stream
// implementation, this one adds no child proxies.
Status DBObjectProxyImpIndirectStream::loadObject(std::unique_ptr<DBObject>& object)
{
    IOStreamInf* temp = IOStreamUtils::openTempStream();
    if (!temp)
        return kGen3ShortWrite;
    Status status = delegate_->invoke(*temp);
    std::int64_t length = 0;
    if (status == kSuccess) {
        length = temp->tell();
        if (length < 0 || temp->seek(0, kSeekFromStart) != kSuccess)
            status = kGen3ShortWrite;
    }
    if (status == kSuccess) {
        DB& db = proxy_.getDatabase();
        object = db.createObject(proxy_.getObjectType());
        std::unique_ptr<DBObjectReader> reader = object ? db.createObjectReader(*object) : nullptr;
        if (!reader) {
            status = kGen3Missing;
        } else {
            IOStreamReader<true> in(*temp);
            status = reader->read(in, length);
        }
        if (status)
            object.reset();
    }
    // Every path after a successful open ends here, so the temporary stream is closed on failure
    // as well.
    IOStreamUtils::closeStream(temp);
    return status;
}

// No temporary stream is needed: the delegate writes straight into the output, and the surrounding
// write measures the length from the positions before and after.
Status DBObjectProxyImpIndirectStream::writeData(IOStreamWriter<true>& writer, std::int64_t) const
{
    return delegate_->invoke(writer.getStream());
}

std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpIndirectObject::newCopy(DBObjectProxy& proxy) const
{
    return std::make_unique<DBObjectProxyImpIndirectObject>(proxy, delegate_);
}

Status DBObjectProxyImpIndirectObject::loadObject(std::unique_ptr<DBObject>& object)
{
    return delegate_->invoke(proxy_.getObjectType(), object);
}

// As long as the proxy is not loaded, each write asks the delegate for a new object and discards
// it afterwards. A null object gets no writer and ends as kGen3Missing.
Status DBObjectProxyImpIndirectObject::writeData(IOStreamWriter<true>& writer, std::int64_t) const
{
    std::unique_ptr<DBObject> object;
    if (const Status status = delegate_->invoke(proxy_.getObjectType(), object))
        return status;
    const std::unique_ptr<DBObjectWriter> objectWriter =
        object ? proxy_.getDatabase().createObjectWriter(*object) : nullptr;
    return objectWriter ? objectWriter->write(writer) : kGen3Missing;
}

// ---- database

DB::~DB()
{
    // Deleting a root deletes its whole subtree, because proxies own their children by default.
    for (DBObjectProxy* proxy : roots_)
        delete proxy;
}

// The returned pointer is only a reference into the tree; it stays valid until the proxy is
// deleted.
DBObjectProxy* DB::addProxy(DBObjectProxy* parent, std::unique_ptr<DBObjectProxy> proxy)
{
    DBObjectProxy* added = proxy.get();
    if (parent) {
        parent->addChildNode(proxy.release());
    } else {
        // The push comes before the release, so if it throws, the unique_ptr still owns the proxy
        // and frees it.
        roots_.push_back(added);
        static_cast<void>(proxy.release()); // the list owns it now
    }
    return added;
}

// The offset is that of the content, past the header. The proxy is built first because its
// implementation keeps a reference to it.
DBObjectProxy* DB::addProxyByStream(DBObjectProxy* parent, const DBObjectType& type, IOStreamReader<true>& reader,
                                    std::int64_t offset, std::uint64_t length)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, type);
    proxy->setImp(std::make_unique<DBObjectProxyImpStream>(*proxy, reader.getStream(), offset, length));
    return addProxy(parent, std::move(proxy));
}

// Takes over an object tree and spreads it over a matching proxy tree, one proxy per object. The
// object must not be null, since its type is read at once.
DBObjectProxy* DB::addProxyByObject(DBObjectProxy* parent, std::unique_ptr<DBObject> object)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, object->getObjectType());
    DBObject* raw = object.get();
    proxy->setImp(std::make_unique<DBObjectProxyImpObject>(*proxy, std::move(object)));
    DBObjectProxy* added = addProxy(parent, std::move(proxy));
    if (raw->isContainer()) {
        raw->setOwnsChildren(false);
        // Iterates over a copy, because removeNode edits the original list. Each child is unlinked
        // before its own proxy takes ownership; a later recursive load links the objects again.
        const std::vector<Gen3TreeNode*> children = raw->getChildren();
        for (Gen3TreeNode* child : children) {
            raw->removeNode(child);
            addProxyByObject(added, std::unique_ptr<DBObject>(static_cast<DBObject*>(child)));
        }
    }
    return added;
}

// The delegate is not called here, only when the proxy is loaded or written.
DBObjectProxy* DB::addProxyByIndirectStream(DBObjectProxy* parent, const DBObjectType& type,
                                            std::shared_ptr<DBIndirectStreamDelegate> delegate)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, type);
    proxy->setImp(std::make_unique<DBObjectProxyImpIndirectStream>(*proxy, std::move(delegate)));
    return addProxy(parent, std::move(proxy));
}

DBObjectProxy* DB::addProxyByIndirectObject(DBObjectProxy* parent, const DBObjectType& type,
                                            std::shared_ptr<DBIndirectObjectDelegate> delegate)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, type);
    proxy->setImp(std::make_unique<DBObjectProxyImpIndirectObject>(*proxy, std::move(delegate)));
    return addProxy(parent, std::move(proxy));
}

// Copies only the root proxies, each with its type and implementation. Those added before memory
// runs out stay in this database.
Status DB::addProxiesByDB(DBObjectProxy* parent, const DB& other)
{
    try {
        for (const DBObjectProxy* proxy : other.roots_)
            addProxy(parent, std::make_unique<DBObjectProxy>(*this, proxy));
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

// Each round reads one header, records a proxy and seeks past the content. A budget of 100 with a
// header of 8 and a content of 42 leaves 50; a second object of the same size brings it to 0 and
// ends the scan.
Status DB::addProxiesByStream(DBObjectProxy* parent, IOStreamReader<true>& reader, std::int64_t budget)
{
    constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
    IOStreamInf& stream = reader.getStream();
    // The stream does not grow while it is read, so its end is taken once.
    const std::int64_t end = IOStreamUtils::getEndPos(stream);
    if (end < 0)
        return stream.getLastError() ? stream.getLastError() : kGen3ShortRead;
    // A positive budget goes on, a zero one stops, and without one (or once overshot) the end decides.
    const auto stop = [&](std::int64_t position) { return budget == 0 || (budget < 0 && position >= end); };
    std::int64_t position = stream.tell();
    if (position < 0)
        return stream.getLastError();
    try {
        while (!stop(position)) {
            const std::int64_t start = position;
            const std::unique_ptr<DBObjectType> type = createObjectType();
            std::int64_t length = 0;
            if (const Status status = type->readHeader(reader, length))
                return status;
            // A header length of -1 converts to all ones, the mark for content that runs to the
            // stream's end.
            const auto content = static_cast<std::uint64_t>(length);
            // A length above 2^63 other than "to the end" would seek backwards.
            if (content != kToEnd && length < 0)
                return kGen3ShortRead;
            const std::int64_t offset = stream.tell();
            if (offset < 0)
                return stream.getLastError();
            // The proxy is added before the length is checked, so a truncated last object still
            // appears in the tree although the call returns an error.
            addProxyByStream(parent, *type, reader, offset, content);
            // Comparing with the bytes left avoids computing offset + length, which could overflow
            // for a huge length.
            if (content != kToEnd && length > end - offset)
                return kGen3ShortRead; // the content runs past the end of the stream
            const std::int64_t next = content == kToEnd ? end : offset + length;
            if (const Status status = stream.seek(next, kSeekFromStart))
                return status;
            position = next;
            if (budget != -1) {
                budget -= position - start;
                if (budget < 0)
                    budget = -2; // overshot: read on to the end
            }
        }
    } catch (const std::bad_alloc&) {
        return kGen3NoMemory;
    }
    return kSuccess;
}

// Appends matches in pre-order, root by root, without clearing the list first. Sub-objects of a
// stream container are found only once that container is loaded, since their proxies do not exist
// before.
void DB::findAllProxies(const DBObjectType& type, std::list<DBObjectProxy*>& found, Comparator compare) const
{
    if (!compare)
        compare = sameTypes;
    struct Collect final : Gen3TreeNode::VisitorData {
        const DBObjectType& type;
        std::list<DBObjectProxy*>& found;
        Comparator compare;
        Collect(const DBObjectType& t, std::list<DBObjectProxy*>& f, Comparator c) : type(t), found(f), compare(c) {}
        Status invoke(Gen3TreeNode* node) override
        {
            auto* proxy = static_cast<DBObjectProxy*>(node);
            if (compare(type, proxy->getObjectType()))
                found.push_back(proxy);
            return kSuccess;
        }
    } collect(type, found, compare);
    // The visitor returns kSuccess for each node, so the walk covers the whole tree and its status
    // needs no check.
    for (DBObjectProxy* root : roots_)
        root->visitNodes(&collect);
}

// Returns success in every case; the pointer alone tells whether there was exactly one match.
Status DB::findProxy(const DBObjectType& type, DBObjectProxy*& found, Comparator compare) const
{
    std::list<DBObjectProxy*> all;
    findAllProxies(type, all, compare);
    found = all.size() == 1 ? all.front() : nullptr;
    return kSuccess;
}

Status DB::loadObject(DBObjectProxy* proxy, DBObject*& object, bool recursive) const
{
    object = nullptr;
    return proxy->loadObject(object, recursive);
}

// No match, or more than one, gives success with a null object, so callers must test the pointer
// as well as the status.
Status DB::loadObject(const DBObjectType& type, DBObject*& object) const
{
    object = nullptr;
    DBObjectProxy* proxy = nullptr;
    findProxy(type, proxy, nullptr);
    return proxy ? loadObject(proxy, object, false) : kSuccess;
}

// Stops at the first failure; the objects loaded up to then stay cached in their proxies.
Status DB::loadAllObjects() const
{
    for (DBObjectProxy* root : roots_) {
        DBObject* object = nullptr;
        if (const Status status = root->loadObject(object, true))
            return status;
    }
    return kSuccess;
}

// Counts proxies, loaded or not, so the number can grow when a stream container is loaded and its
// children appear.
std::size_t DB::getNumObjects() const
{
    std::size_t count = 0;
    for (const DBObjectProxy* root : roots_)
        count += root->getNumNodes();
    return count;
}

// Roots have no parent node, so their list is searched before the trees. After a true result the
// caller must delete the proxy or add it again.
bool DB::removeProxy(DBObjectProxy* proxy)
{
    const auto found = std::find(roots_.begin(), roots_.end(), proxy);
    if (found != roots_.end()) {
        roots_.erase(found);
        return true;
    }
    return std::any_of(roots_.begin(), roots_.end(), [proxy](DBObjectProxy* r) { return r->removeNode(proxy); });
}

Status DB::write(IOStreamWriter<true>& writer) const
{
    const std::size_t n = roots_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (const Status status = roots_[i]->write(writer))
            return status;
        // With four roots the reports are 0, 0.25, 0.5 and 0.75, followed by 1 after the loop; an
        // empty database reports just 1.
        if (progress_)
            progress_->reportProgress(static_cast<float>(i) / static_cast<float>(n));
        // Checked after each root is complete. An interrupt ends the write with its status and
        // leaves the output written so far in place.
        if (interrupt_)
            if (const Status status = interrupt_->checkInterrupt())
                return status;
    }
    if (progress_)
        progress_->reportProgress(1.0f);
    return kSuccess;
}

// Compares the roots pairwise in order, without their child proxies. The roots on both sides must
// be loaded first, because an unloaded one makes the result false.
bool DB::operator==(const DB& other) const
{
    if (roots_.size() != other.roots_.size())
        return false;
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (!(*roots_[i] == *other.roots_[i]))
            return false;
    return true;
}

} // namespace Sid
