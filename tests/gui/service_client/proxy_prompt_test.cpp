// The proxy credentials prompt end to end: a request on a worker meets a proxy that demands
// credentials, the dialog is shown on the window thread while the worker waits, and the request
// is sent once more with what was typed; cancelling sends nothing more; a closing phone lets a
// waiting worker go.
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "modal_script.h"
#include "scripted_server.h"
#include "window/proxy_credentials_prompt.h"

namespace {

std::string ProxyScript(const std::string& head)
{
    if (head.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n") == std::string::npos)
        return ScriptedServer::Answer("407 Proxy Authentication Required", "");
    return ScriptedServer::Answer("200 OK", "[as:OK]");
}

// One request through the proxy on a worker thread, while this thread runs the window.
struct WorkerRequest {
    ServiceRequest request;
    std::atomic<bool> done{false};
    std::thread thread;

    explicit WorkerRequest(const ScriptedServer& proxy)
        : thread([this, port = proxy.port()] {
              ProxySettings settings{2, "127.0.0.1", port, port, "", ""};
              request.Send(RequestValues{"Version Session", "web.pelmora.example", "Phone.asp?task=VV", false, settings});
              done = true;
          })
    {
    }
    ~WorkerRequest() { thread.join(); }
};

class ProxyPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        InstallProxyCredentialsPrompt(&window);
    }
    void TearDown() override { ServiceRequest::SetCredentialsPrompt(nullptr); }
    QWidget window;
    ScriptedServer proxy{ProxyScript};
};

TEST_F(ProxyPromptTest, TypedCredentialsAreSentOnce)
{
    ModalScript script({[](QWidget* modal) {
        auto* dialog = qobject_cast<CProxyCredentialsDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
        dialog->UserEdit()->setText("user");
        dialog->PasswordEdit()->setText("secret");
        QTimer::singleShot(0, dialog, &QDialog::accept);
    }});
    WorkerRequest worker(proxy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.done.load(); }, 10000));
    EXPECT_TRUE(worker.request.succeeded);
    EXPECT_EQ(worker.request.statusCode, 200u);
    EXPECT_EQ(proxy.Heads().size(), 2u);
}

TEST_F(ProxyPromptTest, CancelledPromptSendsNothingMore)
{
    ModalScript script({[](QWidget* modal) { QTimer::singleShot(0, modal, [modal] { modal->close(); }); }});
    WorkerRequest worker(proxy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.done.load(); }, 10000));
    EXPECT_FALSE(worker.request.succeeded);
    EXPECT_EQ(worker.request.statusCode, 407u);
    EXPECT_EQ(proxy.Heads().size(), 1u);
}

TEST_F(ProxyPromptTest, ClosingPhoneLetsAWaitingWorkerGo)
{
    // The window thread never gets to show the dialog: the phone closes first.
    WorkerRequest worker(proxy);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (proxy.Heads().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CancelProxyCredentialsPrompts();
    const auto waited = std::chrono::steady_clock::now();
    while (!worker.done && std::chrono::steady_clock::now() - waited < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(worker.done);
    EXPECT_EQ(worker.request.statusCode, 407u);
    QTest::qWait(50);  // the queued dialog request finds the prompts cancelled and shows nothing
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
