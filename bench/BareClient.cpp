/*
 * Wraps the Firebird object interface for the bench's baselines, which must not go through the
 * tool's own data layer. Status holds one IStatus and check turns any error state into an
 * exception with the formatted text. attach, startTransaction and prepare hand back raw
 * interfaces. Message lays a byte buffer out from statement metadata and reads or writes typed
 * fields at their offsets. release and detach free and null the pointers. The calls go in order:
 * attach, start a transaction, prepare, build input or output messages, execute or fetch, then
 * release the statement before detaching.
 */
#include "BareClient.h"

#include "Credentials.h"
#include "fb/FbClient.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

using namespace Firebird;

namespace bench::bare {

// Every helper here reaches the client library through this one master.
IMaster* master()
{
    // The library is loaded once per process; the tool and the baselines share it.
    return fb::Client::instance().master();
}

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

// Only the errors bit throws; warnings pass. The text is cut at 1024 bytes, and init clears the
// status so the same Status can be used again after the exception is caught.
void Status::check()
{
    if (!(m_status->getState() & IStatus::STATE_ERRORS))
        return;
    char text[1024];
    master()->getUtilInterface()->formatStatus(text, sizeof text, m_status);
    m_status->init();
    throw std::runtime_error(text);
}

IAttachment* attach(Status& st, const QString& connection, const AttachOptions& options)
{
    testsupport::DpbOptions dpbOptions;
    // The role is sent empty on purpose, as the tool sends it.
    dpbOptions.role = QByteArray(); // empty, as the tool sends it
    dpbOptions.lcCtype = options.charset;
    // forcedWrites is set only when asked for; otherwise DpbOptions keeps its own value.
    if (options.forceWrite)
        dpbOptions.forcedWrites = true;
    const QByteArray dpb = testsupport::rawDpb(dpbOptions);
    const QByteArray name = connection.toLocal8Bit();
    IAttachment* att =
        master()->getDispatcher()->attachDatabase(&st, name.constData(), static_cast<unsigned>(dpb.size()),
                                                  reinterpret_cast<const unsigned char*>(dpb.constData()));
    // The dispatcher is a reference of its own; the process keeps the library loaded.
    st.check();
    return att;
}

ITransaction* startTransaction(Status& st, IAttachment* att)
{
    // Read committed with record versions and nowait: a lock conflict fails at once instead of
    // blocking a timed run.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_rec_version,
                                        isc_tpb_read_committed};
    ITransaction* tr = att->startTransaction(&st, sizeof tpb, tpb);
    st.check();
    return tr;
}

// Named parameters become positional ones: "where id = :id and g = :grp_1" is sent as "where id =
// ? and g = ?". A colon followed by a digit or a space stays as it is. A name runs on over
// letters, digits, '_' and '$'.
IStatement* prepare(Status& st, IAttachment* att, ITransaction* tr, const char* sql)
{
    // The host statements hold no quoted colons, so a plain scan is enough here.
    QByteArray text;
    for (const char* p = sql; *p; ++p) {
        if (*p == ':' && (std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '_')) {
            text += '?';
            while (std::isalnum(static_cast<unsigned char>(p[1])) || p[1] == '_' || p[1] == '$')
                ++p;
        } else {
            text += *p;
        }
    }
    // The 3 is the SQL dialect.
    IStatement* s = att->prepare(&st, tr, static_cast<unsigned>(text.size()), text.constData(), 3,
                                 IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    return s;
}

Message::Message(Status& st, IMessageMetadata* meta) : m_meta(meta)
{
    const unsigned count = meta->getCount(&st);
    st.check();
    m_fields.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Field& f = m_fields[i];
        // Clearing the low bit drops the nullable flag that the metadata ORs into the type, so the
        // switches below see the plain type.
        f.type = meta->getType(&st, i) & ~1u;
        f.scale = meta->getScale(&st, i);
        f.length = meta->getLength(&st, i);
        f.offset = meta->getOffset(&st, i);
        f.nullOffset = meta->getNullOffset(&st, i);
        st.check();
    }
    // The buffer starts zeroed at the full message length; every field and null flag is read at
    // the offsets taken above.
    m_buffer.assign(meta->getMessageLength(&st), 0);
    st.check();
}

Message::~Message()
{
    if (m_meta)
        m_meta->release();
}

// The source gives up its metadata pointer, so only one Message releases it.
Message::Message(Message&& other) noexcept
    : m_meta(other.m_meta), m_fields(std::move(other.m_fields)), m_buffer(std::move(other.m_buffer))
{
    other.m_meta = nullptr;
}

Message& Message::operator=(Message&& other) noexcept
{
    if (this != &other) {
        if (m_meta)
            m_meta->release();
        m_meta = other.m_meta;
        m_fields = std::move(other.m_fields);
        m_buffer = std::move(other.m_buffer);
        other.m_meta = nullptr;
    }
    return *this;
}

// The null flag is cleared first. For SHORT and LONG the value is narrowed by a plain cast, and
// the scale is not applied.
void Message::setInt(unsigned i, std::int64_t v)
{
    const Field& f = m_fields[i];
    setNull(i, false);
    switch (f.type) {
    case SQL_SHORT:
        store(f.offset, static_cast<std::int16_t>(v));
        break;
    case SQL_LONG:
        store(f.offset, static_cast<std::int32_t>(v));
        break;
    case SQL_INT64:
        store(f.offset, v);
        break;
    default:
        throw std::runtime_error("setInt: not an integer field");
    }
}

// A NULL reads as 0. The raw integer comes back unscaled, so NUMERIC values need getDouble.
std::int64_t Message::getInt(unsigned i) const
{
    const Field& f = m_fields[i];
    if (isNull(i))
        return 0;
    switch (f.type) {
    case SQL_SHORT:
        return load<std::int16_t>(f.offset);
    case SQL_LONG:
        return load<std::int32_t>(f.offset);
    case SQL_INT64:
        return load<std::int64_t>(f.offset);
    default:
        throw std::runtime_error("getInt: not an integer field");
    }
}

double Message::getDouble(unsigned i) const
{
    const Field& f = m_fields[i];
    if (isNull(i))
        return 0;
    switch (f.type) {
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(f.offset);
    case SQL_FLOAT:
        return load<float>(f.offset);
    default:
        // Scaled integers are multiplied by ten to the scale: a SHORT 1950 with scale -2 gives
        // 19.5. Types that are neither float nor integer throw from getInt.
        return static_cast<double>(getInt(i)) * std::pow(10.0, f.scale);
    }
}

// VARYING gets a two-byte length, then at most f.length bytes. CHAR gets the bytes padded with
// spaces to its full length, so "ab" in a CHAR(5) is stored as "ab   ".
void Message::setText(unsigned i, const char* bytes, std::size_t length)
{
    const Field& f = m_fields[i];
    setNull(i, false);
    if (f.type == SQL_VARYING) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(length, f.length));
        store(f.offset, n);
        std::memcpy(m_buffer.data() + f.offset + 2, bytes, n);
    } else if (f.type == SQL_TEXT) {
        const std::size_t n = std::min<std::size_t>(length, f.length);
        std::memcpy(m_buffer.data() + f.offset, bytes, n);
        std::memset(m_buffer.data() + f.offset + n, ' ', f.length - n);
    } else {
        throw std::runtime_error("setText: not a text field");
    }
}

// The pointer leads into the message buffer, so the next fetch into this message overwrites it. A
// NULL gives length 0. A CHAR field gives its whole declared length, trailing spaces included.
const char* Message::textData(unsigned i, unsigned& length) const
{
    const Field& f = m_fields[i];
    if (isNull(i)) {
        length = 0;
        return "";
    }
    const char* p = reinterpret_cast<const char*>(m_buffer.data() + f.offset);
    if (f.type == SQL_VARYING) {
        length = load<std::uint16_t>(f.offset);
        return p + 2;
    }
    length = f.length;
    return p;
}

QByteArray Message::getText(unsigned i) const
{
    unsigned length = 0;
    const char* p = textData(i, length);
    return QByteArray(p, static_cast<qsizetype>(length));
}

Message inputMessage(Status& st, IStatement* statement)
{
    IMessageMetadata* meta = statement->getInputMetadata(&st);
    st.check();
    // The Message takes the metadata and releases it when it is destroyed.
    return Message(st, meta);
}

Message outputMessage(Status& st, IStatement* statement)
{
    IMessageMetadata* meta = statement->getOutputMetadata(&st);
    st.check();
    return Message(st, meta);
}

// Errors from free go into a local Status that is never checked. The pointer is nulled, so a
// second call does nothing.
void release(IStatement*& statement)
{
    if (!statement)
        return;
    Status st;
    statement->free(&st);
    statement = nullptr;
}

void detach(IAttachment*& att)
{
    if (!att)
        return;
    Status st;
    att->detach(&st);
    att = nullptr;
}

} // namespace bench::bare
