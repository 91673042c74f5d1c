/*
 * Turns a Winsock error number into a fixed English sentence. A single read-only map, built on
 * first use, holds the texts, and a lookup hands back a reference into it or to one shared
 * fallback string, so no text is copied. The function for the last error only fetches the number
 * from the platform layer and passes it to the same lookup. Nothing changes the strings once they
 * are built, so threads can look up numbers at the same time without a lock.
 */
#include "wirelink/socket/wsaerrortext.h"

#include "platform/net/socket.h"

#include <map>

namespace {

// Keeps the table inside a function rather than at namespace scope, so it is built when the first
// lookup asks for it. A lookup made while another file's globals are still being constructed
// therefore finds a complete map, whatever order the files are initialised in.
std::map<int, std::string> const& Texts()
{
    // Concurrent first calls wait until one of them has finished the initialisation, so no thread
    // sees a half-filled map. Keys are decimal Winsock numbers from 10004 to 11031, with gaps; a
    // small errno value matches none of them. The map orders by key, so a new entry can go on any
    // row, but each number must appear once: a duplicate compiles and just one of its texts is
    // kept. Long texts are split into adjacent literals that the compiler joins, so the space
    // before each break must stay.
    static std::map<int, std::string> const texts {
        { 10004, "WSAEINTR: A blocking operation was interrupted by a call to WSACancelBlockingCall." },
        { 10009, "WSAEBADF: The file handle supplied is not valid." },
        { 10013, "WSAEACCES: An attempt was made to access a socket in a way forbidden by its access permissions." },
        { 10014,
            "WSAEFAULT: The system detected an invalid pointer address in attempting to use a pointer argument in a "
            "call." },
        { 10022, "WSAEINVAL: An invalid argument was supplied." },
        { 10024, "WSAEMFILE: Too many open sockets." },
        { 10035, "WSAEWOULDBLOCK: A non-blocking socket operation could not be completed immediately." },
        { 10036, "WSAEINPROGRESS: A blocking operation is currently executing." },
        { 10037,
            "WSAEALREADY: An operation was attempted on a non-blocking socket that already had an operation in "
            "progress." },
        { 10038, "WSAENOTSOCK: An operation was attempted on something that is not a socket." },
        { 10039, "WSAEDESTADDRREQ: A required address was omitted from an operation on a socket." },
        { 10040,
            "WSAEMSGSIZE: A message sent on a datagram socket was larger than the internal message buffer or some "
            "other network limit." },
        { 10041,
            "WSAEPROTOTYPE: A protocol was specified in the socket function call that does not support the semantics "
            "of the socket type requested." },
        { 10042,
            "WSAENOPROTOOPT: An unknown, invalid, or unsupported option or level was specified in a getsockopt or "
            "setsockopt call." },
        { 10043,
            "WSAEPROTONOSUPPORT: The requested protocol has not been configured into the system, or no implementation "
            "for it exists." },
        { 10044,
            "WSAESOCKTNOSUPPORT: The support for the specified socket type does not exist in this address family." },
        { 10045, "WSAEOPNOTSUPP: The attempted operation is not supported for the type of object referenced." },
        { 10046,
            "WSAEPFNOSUPPORT: The protocol family has not been configured into the system or no implementation for it "
            "exists." },
        { 10047, "WSAEAFNOSUPPORT:An address incompatible with the requested protocol was used." },
        { 10048,
            "WSAEADDRINUSE: Only one usage of each socket address (protocol/network address/port) is normally "
            "permitted." },
        { 10050, "WSAENETDOWN: A socket operation encountered a dead network." },
        { 10051, "WSAENETUNREACH: A socket operation was attempted to an unreachable network." },
        { 10052,
            "WSAENETRESET: The connection has been broken due to keep-alive activity detecting a failure while the "
            "operation was in progress." },
        { 10053, "WSAECONNABORTED: An established connection was aborted by the software in your host machine." },
        { 10054, "WSAECONNRESET: An existing connection was forcibly closed by the remote host." },
        { 10055,
            "WSAENOBUFS: An operation on a socket could not be performed because the system lacked sufficient buffer "
            "space or because a queue was full." },
        { 10056, "WSAEISCONN: A connect request was made on an already connected socket." },
        { 10057, "WSAENOTCONN: A request to send or receive data was disallowed because the socket is not connected." },
        { 10058,
            "WSAESHUTDOWN: A request to send or receive data was disallowed because the socket had already been shut "
            "down in that direction." },
        { 10059, "WSAETOOMANYREFS: Too many references to some kernel object." },
        { 10060,
            "WSAETIMEDOUT: A connection attempt failed because the connected party did not properly respond after a "
            "period of time." },
        { 10061, "WSAECONNREFUSED: No connection could be made because the target machine actively refused it." },
        { 10062, "WSAELOOP: Cannot translate name." },
        { 10063, "WSAENAMETOOLONG: Name component or name was too long." },
        { 10064, "WSAEHOSTDOWN: A socket operation failed because the destination host was down." },
        { 10065, "WSAEHOSTUNREACH: A socket operation was attempted to an unreachable host." },
        { 10066, "WSAENOTEMPTY: Cannot remove a directory that is not empty." },
        { 10067,
            "WSAEPROCLIM: A Windows Sockets implementation may have a limit on the number of applications that may use "
            "it simultaneously." },
        { 10068, "WSAEUSERS: Ran out of quota." },
        { 10069, "WSAEDQUOT: Ran out of disk quota." },
        { 10070, "WSAESTALE: File handle reference is no longer available." },
        { 10071, "WSAEREMOTE: Item is not available locally." },
        { 10091, "WSASYSNOTREADY: The network subsystem is unavailable." },
        { 10092, "WSAVERNOTSUPPORTED: The requested Windows Sockets version is not supported." },
        { 10093, "WSANOTINITIALISED: Either the application has not called WSAStartup, or WSAStartup failed." },
        { 10101,
            "WSAEDISCON: Returned by WSARecv or WSARecvFrom to indicate the remote party has initiated a graceful "
            "shutdown sequence." },
        { 10104, "WSAEINVALIDPROCTABLE: The procedure call table is invalid." },
        { 10105, "WSAEINVALIDPROVIDER: The requested service provider is invalid." },
        { 10106, "WSAEPROVIDERFAILEDINIT: The requested service provider could not be loaded or initialized." },
        { 10107, "WSASYSCALLFAILURE: A system call that should never fail has failed." },
        { 10108, "WSASERVICE_NOT_FOUND: No such service is known." },
        { 10109, "WSATYPE_NOT_FOUND: The specified class was not found." },
        { 10110, "WSA_E_NO_MORE: No more results can be returned." },
        { 10111, "WSA_E_CANCELLED: A call was canceled while it was still being processed." },
        { 10112, "WSAEREFUSED: A database query failed because it was actively refused." },
        { 11001, "WSAHOST_NOT_FOUND: No such host is known." },
        { 11002, "WSATRY_AGAIN: This is usually a temporary error during hostname resolution." },
        { 11003, "WSANO_RECOVERY: A non-recoverable error occurred during a database lookup." },
        { 11004, "WSANO_DATA: The requested name is valid, but no data of the requested type was found." },
        { 11005, "WSA_QOS_RECEIVERS: At least one reserve has arrived." },
        { 11007, "WSA_QOS_NO_SENDERS: There are no senders." },
        { 11008, "WSA_QOS_NO_RECEIVERS: There are no receivers." },
        { 11009, "WSA_QOS_REQUEST_CONFIRMED: The reserve has been confirmed." },
        { 11010, "WSA_QOS_ADMISSION_FAILURE: Error due to lack of resources." },
        { 11011, "WSA_QOS_POLICY_FAILURE: Rejected for administrative reasons - bad credentials." },
        { 11012, "WSA_QOS_BAD_STYLE: Unknown or conflicting style." },
        { 11013,
            "WSA_QOS_BAD_OBJECT: A problem was encountered with some part of the filterspec or the provider-specific "
            "buffer in general." },
        { 11014, "WSA_QOS_TRAFFIC_CTRL_ERROR: A problem was encountered with some part of the flowspec." },
        { 11015, "WSA_QOS_GENERIC_ERROR: A general QOS error." },
        { 11016, "WSA_QOS_ESERVICETYPE: An invalid or unrecognized service type was found in the flowspec." },
        { 11017, "WSA_QOS_EFLOWSPEC: An invalid or inconsistent flowspec was found in the QOS structure." },
        { 11018, "WSA_QOS_EPROVSPECBUF: Invalid QOS provider-specific buffer." },
        { 11019, "WSA_QOS_EFILTERSTYLE: An invalid QOS filter style was used." },
        { 11020, "WSA_QOS_EFILTERTYPE: An invalid QOS filter type was used." },
        { 11021, "WSA_QOS_EFILTERCOUNT: An incorrect number of QOS FILTERSPECs were specified in the FLOWDESCRIPTOR." },
        { 11022,
            "WSA_QOS_EOBJLENGTH: An object with an invalid ObjectLength field was specified in the QOS "
            "provider-specific buffer." },
        { 11023, "WSA_QOS_EFLOWCOUNT: An incorrect number of flow descriptors was specified in the QOS structure." },
        { 11024, "WSA_QOS_EUNKOWNPSOBJ: An unrecognized object was found in the QOS provider-specific buffer." },
        { 11025, "WSA_QOS_EPOLICYOBJ: An invalid policy object was found in the QOS provider-specific buffer." },
        { 11026, "WSA_QOS_EFLOWDESC: An invalid QOS flow descriptor was found in the flow descriptor list." },
        { 11027,
            "WSA_QOS_EPSFLOWSPEC: An invalid or inconsistent flowspec was found in the QOS provider-specific buffer." },
        { 11028, "WSA_QOS_EPSFILTERSPEC: An invalid FILTERSPEC was found in the QOS provider-specific buffer." },
        { 11029,
            "WSA_QOS_ESDMODEOBJ: An invalid shape discard mode object was found in the QOS provider-specific buffer." },
        { 11030,
            "WSA_QOS_ESHAPERATEOBJ: An invalid shaping rate object was found in the QOS provider-specific buffer." },
        { 11031, "WSA_QOS_RESERVED_PETYPE: A reserved policy element was found in the QOS provider-specific buffer." },
    };
    return texts;
}

} // namespace

// Accepts any int, negative ones included, and has no failure to report. For example, 10061 gives
// the text that begins with WSAECONNREFUSED, while 0 and 10005 have no entry and give the
// fallback. The caller may hold the reference until the program's static objects are destroyed.
std::string const& WSAErrorText(int code)
{
    // Static because the function returns a reference to it; an automatic string would be gone
    // before the caller could read it. The text leaves out the number, so a caller that must tell
    // unlisted codes apart has to report the code itself.
    static std::string const unknown = "Unknown error";
    auto const& texts = Texts();
    // A missing number leaves the map as it is. The index operator is no substitute: it inserts an
    // empty text for a missing key and so does not compile on a const map.
    auto const found = texts.find(code);
    // Both branches are std::string const objects that outlive the call, so the conditional yields
    // a reference to the chosen one. With a string literal as one branch the result would be a
    // temporary, and the returned reference would dangle.
    return found == texts.end() ? unknown : found->second;
}

// The number is fetched before the lookup starts, so building the table on the first call cannot
// disturb it. A later socket call on the same thread may replace the last error, so call this
// straight after the one that failed, before any cleanup that touches sockets. A caller that needs
// both number and text should read the number once and pass it to WSAErrorText, so that the two
// belong to the same error.
std::string const& LastWSAErrorText() { return WSAErrorText(platform::LastSocketError()); }
