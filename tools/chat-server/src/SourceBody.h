#pragma once

#include "FileSource.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zorvane::chatserver {

// A response body read from a FileSource while it is written, a piece at a time: a stored file of any size
// goes out through one buffer of `pieceSize` bytes. A source that fails midway ends the write with an
// error, which closes the connection, so the client sees a short body rather than a wrong one.
struct SourceBody {
    using value_type = std::shared_ptr<FileSource>;

    static constexpr std::size_t pieceSize = 64 * 1024;

    static std::uint64_t size(const value_type& source) { return source ? source->size() : 0; }

    class writer {
      public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& source) : source_(source) {}

        void init(boost::beast::error_code& ec) {
            ec = {};
            if (source_) piece_.resize(std::min(pieceSize, source_->size()));
        }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
            ec = {};
            const auto total = size(source_);
            if (sent_ >= total) return boost::none;
            const auto read = source_->read(sent_, piece_);
            if (!read || *read == 0) {
                ec = boost::beast::errc::make_error_code(boost::beast::errc::io_error);
                return boost::none;
            }
            sent_ += *read;
            return std::make_pair(boost::asio::const_buffer(piece_.data(), *read), sent_ < total);
        }

      private:
        const value_type& source_;
        std::vector<std::uint8_t> piece_;
        std::size_t sent_ = 0;
    };
};

} // namespace zorvane::chatserver
