#pragma once

#include "sid/gen3/Gen3Stream.h"
#include "sid/stage/ImageStage.h"
#include "sid/support/IOStream.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// A lazily loading database of objects read from a stream: one lightweight proxy per object, which
// reads its object the first time somebody asks for it and keeps it from then on.

namespace Sid {

/// A node of an owning tree.
class Gen3TreeNode {
public:
    class VisitorData {
    public:
        virtual ~VisitorData() = default;
        virtual Status invoke(Gen3TreeNode* node) = 0;
    };
    class VisitorDataConst {
    public:
        virtual ~VisitorDataConst() = default;
        virtual Status invoke(const Gen3TreeNode* node) = 0;
    };

    Gen3TreeNode() = default;
    /// Deletes the children when it owns them, then leaves its own parent.
    virtual ~Gen3TreeNode();
    Gen3TreeNode(const Gen3TreeNode&) = delete;
    Gen3TreeNode& operator=(const Gen3TreeNode&) = delete;

    void addChildNode(Gen3TreeNode* child);
    /// Unlinks `node` wherever it lies below this node, without deleting it.
    bool removeNode(const Gen3TreeNode* node);
    std::size_t getNumNodes() const;
    /// Pre-order; stops at the first non-zero status.
    Status visitNodes(VisitorData* visitor);
    Status visitNodesConst(VisitorDataConst* visitor) const;

    bool getOwnsChildren() const { return ownsChildren_; }
    void setOwnsChildren(bool owns) { ownsChildren_ = owns; }
    const std::vector<Gen3TreeNode*>& getChildren() const { return children_; }
    Gen3TreeNode* getParent() const { return parent_; }

private:
    bool ownsChildren_ = true;
    std::vector<Gen3TreeNode*> children_;
    Gen3TreeNode* parent_ = nullptr;
};

/// The type of a database object, which also reads and writes the object's header.
class DBObjectType {
public:
    virtual ~DBObjectType() = default;
    virtual std::unique_ptr<DBObjectType> createCopy() const = 0;
    virtual bool operator==(const DBObjectType& other) const = 0;
    /// Reads a header at the stream's position and yields the content length.
    virtual Status readHeader(IOStreamReader<true>& reader, std::int64_t& length) = 0;
    virtual Status rewriteHeader(IOStreamWriter<true>& writer, std::int64_t lengthPosition,
                                 std::int64_t length) const = 0;
    virtual Status writeHeader(IOStreamWriter<true>& writer, std::int64_t& lengthPosition) const = 0;
};

/// A loaded object. It owns a copy of its type.
class DBObject : public Gen3TreeNode {
public:
    explicit DBObject(const DBObjectType& type) : type_(type.createCopy()) {}

    virtual bool operator==(const DBObject& other) const { return *type_ == *other.type_; }
    virtual std::unique_ptr<DBObject> createCopy() const = 0;
    virtual bool isContainer() const = 0;
    const DBObjectType& getObjectType() const { return *type_; }

private:
    std::unique_ptr<DBObjectType> type_;
};

class DBObjectReader {
public:
    explicit DBObjectReader(DBObject& object) : object_(object) {}
    virtual ~DBObjectReader() = default;
    virtual Status read(IOStreamReader<true>& reader, std::int64_t length) = 0;

protected:
    DBObject& object_;
};

class DBObjectWriter {
public:
    explicit DBObjectWriter(const DBObject& object) : object_(object) {}
    virtual ~DBObjectWriter() = default;
    virtual Status write(IOStreamWriter<true>& writer) = 0;

protected:
    const DBObject& object_;
};

/// Writes an object's content when the database is written.
class DBIndirectStreamDelegate {
public:
    virtual ~DBIndirectStreamDelegate() = default;
    virtual Status invoke(IOStreamInf& out) = 0;
};

/// Makes an object of the proxy's type when asked.
class DBIndirectObjectDelegate {
public:
    virtual ~DBIndirectObjectDelegate() = default;
    virtual Status invoke(const DBObjectType& type, std::unique_ptr<DBObject>& object) = 0;
};

class DB;
class DBObjectProxy;

/// How a proxy gets its object.
class DBObjectProxyImp {
public:
    explicit DBObjectProxyImp(DBObjectProxy& proxy) : proxy_(proxy) {}
    virtual ~DBObjectProxyImp() = default;

    virtual std::unique_ptr<DBObjectProxyImp> newCopy(DBObjectProxy& proxy) const = 0;
    /// A new object owned by the caller.
    virtual Status loadObject(std::unique_ptr<DBObject>& object) = 0;
    virtual DBObject* getObject() const { return nullptr; }
    virtual Status writeData(IOStreamWriter<true>& writer, std::int64_t headerStart) const = 0;
    /// The header with the content's real length, then the content.
    Status write(IOStreamWriter<true>& writer) const;

protected:
    DBObjectProxy& proxy_;
};

/// One object of the database, loaded or not. Its children are the proxies of its sub-objects.
class DBObjectProxy : public Gen3TreeNode {
public:
    DBObjectProxy(DB& db, const DBObjectType& type);
    /// The other proxy's type and an equivalent implementation; no children.
    DBObjectProxy(DB& db, const DBObjectProxy* other);
    ~DBObjectProxy() override;

    virtual bool operator==(const DBObjectProxy& other) const;
    /// The object, read on first use; it stays the proxy's.
    virtual Status loadObject(DBObject*& object, bool recursive);

    void setImp(std::unique_ptr<DBObjectProxyImp> imp) { imp_ = std::move(imp); }
    const DBObjectProxyImp* getImp() const { return imp_.get(); }
    DBObject* getObject() const { return imp_ ? imp_->getObject() : nullptr; }
    const DBObjectType& getObjectType() const { return *type_; }
    DB& getDatabase() const { return db_; }
    bool removeChildProxy(DBObjectProxy* proxy) { return removeNode(proxy); }
    Status write(IOStreamWriter<true>& writer) const;
    Status writeData(IOStreamWriter<true>& writer) const;

private:
    DB& db_;
    std::unique_ptr<DBObjectType> type_;
    std::unique_ptr<DBObjectProxyImp> imp_;
};

/// Content that lies in a stream, read on demand.
class DBObjectProxyImpStream final : public DBObjectProxyImp {
public:
    /// A length of all ones runs to the stream's end.
    DBObjectProxyImpStream(DBObjectProxy& proxy, IOStreamInf& stream, std::int64_t offset, std::uint64_t length)
        : DBObjectProxyImp(proxy), stream_(stream), offset_(offset), length_(length)
    {}
    std::unique_ptr<DBObjectProxyImp> newCopy(DBObjectProxy& proxy) const override;
    Status loadObject(std::unique_ptr<DBObject>& object) override;
    Status writeData(IOStreamWriter<true>& writer, std::int64_t headerStart) const override;
    std::int64_t getOffset() const { return offset_; }
    std::uint64_t getLength() const { return length_; }

private:
    IOStreamInf& stream_;
    std::int64_t offset_;
    std::uint64_t length_;
};

/// An object in memory, owned.
class DBObjectProxyImpObject final : public DBObjectProxyImp {
public:
    DBObjectProxyImpObject(DBObjectProxy& proxy, std::unique_ptr<DBObject> object)
        : DBObjectProxyImp(proxy), object_(std::move(object))
    {}
    std::unique_ptr<DBObjectProxyImp> newCopy(DBObjectProxy& proxy) const override;
    Status loadObject(std::unique_ptr<DBObject>& object) override;
    DBObject* getObject() const override { return object_.get(); }
    Status writeData(IOStreamWriter<true>& writer, std::int64_t headerStart) const override;

private:
    std::unique_ptr<DBObject> object_;
};

/// Content written by a delegate when asked; the copies of one implementation share the delegate.
class DBObjectProxyImpIndirectStream final : public DBObjectProxyImp {
public:
    DBObjectProxyImpIndirectStream(DBObjectProxy& proxy, std::shared_ptr<DBIndirectStreamDelegate> delegate)
        : DBObjectProxyImp(proxy), delegate_(std::move(delegate))
    {}
    std::unique_ptr<DBObjectProxyImp> newCopy(DBObjectProxy& proxy) const override;
    Status loadObject(std::unique_ptr<DBObject>& object) override;
    Status writeData(IOStreamWriter<true>& writer, std::int64_t headerStart) const override;

private:
    std::shared_ptr<DBIndirectStreamDelegate> delegate_;
};

/// An object made by a delegate when asked; the copies of one implementation share the delegate.
class DBObjectProxyImpIndirectObject final : public DBObjectProxyImp {
public:
    DBObjectProxyImpIndirectObject(DBObjectProxy& proxy, std::shared_ptr<DBIndirectObjectDelegate> delegate)
        : DBObjectProxyImp(proxy), delegate_(std::move(delegate))
    {}
    std::unique_ptr<DBObjectProxyImp> newCopy(DBObjectProxy& proxy) const override;
    Status loadObject(std::unique_ptr<DBObject>& object) override;
    Status writeData(IOStreamWriter<true>& writer, std::int64_t headerStart) const override;

private:
    std::shared_ptr<DBIndirectObjectDelegate> delegate_;
};

/// The abstract database: a list of proxy trees in stream order.
class DB {
public:
    using Comparator = bool (*)(const DBObjectType& searched, const DBObjectType& candidate);
    static bool sameTypes(const DBObjectType& a, const DBObjectType& b) { return a == b; }

    DB() = default;
    virtual ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    Status initialize() { return kSuccess; }
    void setProgressDelegate(ProgressDelegate* delegate) { progress_ = delegate; }
    void setInterruptDelegate(InterruptDelegate* delegate) { interrupt_ = delegate; }

    virtual bool operator==(const DB& other) const;
    virtual Status loadImage(IOStreamReader<true>& reader) { return addProxiesByStream(nullptr, reader, -1); }
    virtual Status write(IOStreamWriter<true>& writer) const;
    virtual std::unique_ptr<DBObjectType> createObjectType() const = 0;
    /// Null for a type without an object class.
    virtual std::unique_ptr<DBObject> createObject(const DBObjectType& type) const = 0;
    virtual std::unique_ptr<DBObjectReader> createObjectReader(DBObject& object) const = 0;
    virtual std::unique_ptr<DBObjectWriter> createObjectWriter(const DBObject& object) const = 0;

    /// Takes the proxy; it goes to the roots when `parent` is null.
    DBObjectProxy* addProxy(DBObjectProxy* parent, std::unique_ptr<DBObjectProxy> proxy);
    DBObjectProxy* addProxyByStream(DBObjectProxy* parent, const DBObjectType& type, IOStreamReader<true>& reader,
                                    std::int64_t offset, std::uint64_t length);
    DBObjectProxy* addProxyByObject(DBObjectProxy* parent, std::unique_ptr<DBObject> object);
    DBObjectProxy* addProxyByIndirectStream(DBObjectProxy* parent, const DBObjectType& type,
                                            std::shared_ptr<DBIndirectStreamDelegate> delegate);
    DBObjectProxy* addProxyByIndirectObject(DBObjectProxy* parent, const DBObjectType& type,
                                            std::shared_ptr<DBIndirectObjectDelegate> delegate);
    Status addProxiesByDB(DBObjectProxy* parent, const DB& other);
    /// Reads headers from the stream's position and skips the contents. A budget of -1 reads to the end.
    Status addProxiesByStream(DBObjectProxy* parent, IOStreamReader<true>& reader, std::int64_t budget);

    void findAllProxies(const DBObjectType& type, std::list<DBObjectProxy*>& found, Comparator compare) const;
    /// The one proxy that matches, or null when none or several do.
    Status findProxy(const DBObjectType& type, DBObjectProxy*& found, Comparator compare) const;
    Status loadObject(DBObjectProxy* proxy, DBObject*& object, bool recursive) const;
    Status loadObject(const DBObjectType& type, DBObject*& object) const;
    Status loadAllObjects() const;
    std::size_t getNumObjects() const;
    /// Unlinks the proxy without deleting it.
    bool removeProxy(DBObjectProxy* proxy);
    const std::vector<DBObjectProxy*>& getRoots() const { return roots_; }

private:
    std::vector<DBObjectProxy*> roots_; // owned
    ProgressDelegate* progress_ = nullptr;
    InterruptDelegate* interrupt_ = nullptr;
};

} // namespace Sid
