/*
 * Fills the shared string lists from a string file or from the application server. The server path
 * starts with a request message: DoRequest sends the question and starts a timer, and
 * WaitingForResponse asks for the answer on each tick until there is a result. A good answer goes
 * through TakeStrings into the shared manager, and the outcome is posted as a message. Init must
 * run before any request message can be received.
 */
#include "hubframe/strings/dynamicresourcestrings.h"

#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

namespace hubframe {

namespace {

    ox::log::Log const log("hubframe.dynamicresourcestrings");

    constexpr char kService[] = "DEDEVOUser.GetResourceStrings";
    constexpr char kStringsField[] = "ResourceStrings";
    constexpr uint32_t kPollInterval = 100;

    void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

    // Builds the path of a field below the service's node, such as
    // "DEDEVOUser.GetResourceStrings:UserID". The colon has to be the separator given to the
    // ParamIO trees below.
    std::string Key(char const* field) { return std::string(kService) + ":" + field; }

} // namespace

DynamicResourceStrings::DynamicResourceStrings()
    : Task("DynamicResourceStrings")
{
    // Only sets the callback; the timer runs from DoRequest until a result is there.
    m_pollTimer.SetNotify(
        this, &DynamicResourceStrings::WaitingForResponse, "DynamicResourceStrings::WaitingForResponse");
}

DynamicResourceStrings::~DynamicResourceStrings()
{
    // Subscriptions go first: a request handled after the Stop would start the timer again on an
    // object being destroyed.
    m_subscription.reset();
    m_pollTimer.Stop();
}

bool DynamicResourceStrings::Init()
{
    m_subscription = std::make_unique<msgcoord::SubscriptionHookup<DynamicResourceStrings>>(this);
    m_subscription->Subscribe<&DynamicResourceStrings::OnRequestPreLogin>("DynamicResourceStrings.Request.PreLogin");
    m_subscription->Subscribe<&DynamicResourceStrings::OnRequestPostLogin>("DynamicResourceStrings.Request.PostLogin");
    return true;
}

bool DynamicResourceStrings::LoadStringFile(std::string const& path)
{
    CResData document;
    if (!document.Load(path.c_str()))
        return log.Error("LoadStringFile: Failed to load (%s)", path.c_str());
    // A missing chunk is no error, so a file may be passed in whether or not it has global
    // strings.
    if (!document.EnterChunk("GlobalStrings", false))
        return true;
    document.RestartMode(0);
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        if (document.IsComment())
            continue;
        char const* const key = document.GetKeyword();
        char const* const text = document.GetString(0);
        // An item needs a non-empty key and a value; an empty text is accepted and set.
        if (key && *key && text)
            strings.SetString(key, text, "");
    }
    document.ExitChunk();
    return true;
}

void DynamicResourceStrings::OnRequestPreLogin(std::list<std::string> const& /*arguments*/)
{
    // This and OnRequestPostLogin read the same switch with opposite outcomes, so for a given
    // setting just one of the two moments asks the server. The other still posts Done, so that
    // whoever waits for the result can go on.
    if (common::ConfigMainXrs::Instance().RequestDynamicResourceStringsPostLogin())
        Post("DynamicResourceStrings.Done");
    else
        DoRequest();
}

void DynamicResourceStrings::OnRequestPostLogin(std::list<std::string> const& /*arguments*/)
{
    if (common::ConfigMainXrs::Instance().RequestDynamicResourceStringsPostLogin())
        DoRequest();
    else
        Post("DynamicResourceStrings.Done");
}

// Sends the question without waiting for the answer. If it cannot be sent, the timer is not
// started, so WaitingForResponse does not run for it and "Disconnected" is the only message
// posted.
void DynamicResourceStrings::DoRequest()
{
    ParamIO tree(":");
    tree.write(Key("DBConnection").c_str(), common::ConfigMainXrs::Instance().GetResourceStringsDBConnection());
    tree.write(Key("UserID").c_str(), std::to_string(common::Player::Instance().GetId()));
    tree.write(Key("ProductID").c_str(), common::ProductIdXrs::Instance().GetProductId());
    AppServerRequest* const request = common::Connection::Instance().GetAppServerRequest();
    if (!request || !request->Ask(tree, nullptr, false)) {
        Post("Disconnected");
        log.Info("DoRequest(): Requesting failed");
        return;
    }
    log.Info("DoRequest(): Requesting resources");
    m_pollTimer.Start(kPollInterval, -1);
}

// Runs on each timer tick. The request object is fetched anew every time, and a missing one is
// treated like a failed request.
void DynamicResourceStrings::WaitingForResponse()
{
    AppServerRequest* const request = common::Connection::Instance().GetAppServerRequest();
    AppServerCommData answer;
    AppServerRequest::E_ASK_RESULT const result
        = request ? request->AskTicker(kService, &answer, false) : AppServerRequest::ASK_RESULT_FAILED;
    if (result == AppServerRequest::ASK_RESULT_WORKING)
        return;
    // Stopped before the result is looked at, so that every path below ends the polling and posts
    // its outcome once.
    m_pollTimer.Stop();
    if (result != AppServerRequest::ASK_RESULT_ANSWER) {
        // A failed request posts both messages, the lost connection and the failed strings; an
        // answer that arrived but cannot be used posts only the second.
        Post("Disconnected");
        log.Error("Requesting resources failed");
        Post("DynamicResourceStrings.Failed");
        return;
    }
    if (!answer.GetXML() || answer.GetXMLSize() == 0) {
        log.Error("WaitingForResponse(): No XML in answer.");
        Post("DynamicResourceStrings.Failed");
        return;
    }
    ParamIO tree(":");
    // Built from pointer and size, so the answer need not end with a null character.
    tree.readString(std::string(answer.GetXML(), answer.GetXMLSize()));
    std::string text;
    if (!tree.read(Key(kStringsField).c_str(), text)) {
        log.Error("WaitingForResponse(): Failed to read %s.", kStringsField);
        Post("DynamicResourceStrings.Failed");
        return;
    }
    if (!TakeStrings(text)) {
        // The answer can be long, so at most its first 200 characters are logged.
        log.Error("WaitingForResponse(): Failed to load stringmanager with string '%.200s'.", text.c_str());
        Post("DynamicResourceStrings.Failed");
        return;
    }
    Post("DynamicResourceStrings.Done");
    log.Info("WaitingForResponse(): Requesting resources done");
}

bool DynamicResourceStrings::TakeStrings(std::string const& text)
{
    // A text that fails half-way would leave its first lists applied: it is
    // read into a scratch manager first.
    ResourceStrings::StringListManager scratch;
    // The same text is read twice: the shared manager is touched only after the scratch one has
    // accepted all of it.
    if (!scratch.FromString(text))
        return false;
    return ResourceStrings::StringListManager::GetSharedInstance().FromString(text);
}

} // namespace hubframe
