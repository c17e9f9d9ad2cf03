#pragma once

#include <QIODevice>

#include <memory>

// A read-only, sequential device that inflates what another device holds: gzip (one
// member or several end to end) or zlib, told by its header, a chunk at a time, so
// neither the compressed nor the inflated text is ever whole in memory. Corrupt data, or
// data that ends inside a member, is an error: reading stops there (what came before
// has been read) and hasFailed() says so, with errorString().
class InflatingDevice : public QIODevice {
    Q_OBJECT
public:
    // `source` stays the caller's and must be open for reading while this one is read.
    explicit InflatingDevice(QIODevice* source, QObject* parent = nullptr);
    ~InflatingDevice() override;

    // gzip data starts with these two bytes
    static bool isGzip(QIODevice* source);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    bool hasFailed() const;
    // Compressed bytes taken from the source so far.
    qint64 compressedRead() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    struct State;
    std::unique_ptr<State> s;
};
