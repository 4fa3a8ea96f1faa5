#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatesim {

struct Config
{
    int port = 0;              // 0: any free port
    std::string folder;        // the images to list and serve; "<image>.notes" beside one is its description
    bool reverseOrder = false; // list the images from the last name to the first
    int chunkBytes = 4096;     // a download is sent in pieces of this size
    int chunkDelayMs = 0;      // slow: wait before each piece
    bool cutHalfway = false;   // a download announces its full size, sends half and hangs up
    long long sizeSkew = 0;    // added to every size the list states (a wrong size)
    bool omitSizes = false;    // the list states no sizes
    // A download sends this many bytes more than the image (and announces them): a server that
    // sends more than it lists.
    long long overrunBytes = 0;
    std::string listText; // when not empty, the list is answered with this text as it is
    // Further names to list, each served as a small image that begins with "oxem", whatever its
    // name holds ("../x" and the like, for clients that must refuse them).
    std::vector<std::string> extraNames;
    // Further files, served as they are: GET /<path> answers <siteFolder>/<path> (a program
    // update feed, say), in pieces like an image, so the slow and cut knobs apply to them too.
    std::string siteFolder;
    std::function<void(const std::string&)> onRequest; // the request line, on the server's threads
};

// A firmware update server on 127.0.0.1:
//   GET <prefix>updates/firmware/lst        XML list of the folder's images (updates/filelist/file)
//   GET <prefix>updates/firmware/get/<name> the image, 404 when unknown
//   GET /redirect/<rest>                    302 to "/<rest>"
//   GET /<path>                             <siteFolder>/<path> where that file exists
// Every connection is answered once and closed. Runs on its own threads; every operation is
// thread-safe.
class UpdateSimulator
{
public:
    explicit UpdateSimulator(Config config);
    ~UpdateSimulator();
    UpdateSimulator(const UpdateSimulator&) = delete;
    UpdateSimulator& operator=(const UpdateSimulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;

    // The list as it would be answered now.
    std::string listXml() const;
    // The request targets received so far, in order of arrival.
    std::vector<std::string> targets() const;
    // Downloads whose client hung up before the whole body was sent.
    int hangUps() const;

private:
    void acceptLoop();
    void serve(int fd);
    void sendImage(int fd, const std::string& body, const std::string& type = "application/octet-stream");
    bool sendSiteFile(int fd, const std::string& target);
    bool pause(int ms) const;
    bool waitReadable(int fd) const;

    Config m_config;
    int m_listen = -1;
    int m_port = 0;
    int m_stopFd = -1;
    std::thread m_acceptThread;
    std::mutex m_threadsLock;
    std::vector<std::thread> m_connectionThreads;
    mutable std::mutex m_lock;
    std::vector<std::string> m_targets;
    int m_hangUps = 0;
};

// The body served for an extra name: "oxem" and a few bytes.
std::string extraImage();

} // namespace updatesim
