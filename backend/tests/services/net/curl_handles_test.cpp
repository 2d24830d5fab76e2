/*
 * Parses a URL through libcurl into owning wrappers and builds a header list, checking the text
 * each one holds.
 */
#include "services/net/curl_handles.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

TEST(CurlHandlesTest, OutParametersFillTheOwnerAndAHeaderListGrowsInOrder) {
  CurlUrl url(curl_url());
  ASSERT_NE(url, nullptr);
  ASSERT_EQ(curl_url_set(url.get(), CURLUPART_URL, "http://[::1]:8787/v1/me?x=1", 0), CURLUE_OK);
  CurlText part;
  // libcurl returns an IPv6 host with its brackets.
  ASSERT_EQ(curl_url_get(url.get(), CURLUPART_HOST, out_param(part), 0), CURLUE_OK);
  EXPECT_STREQ(part.get(), "[::1]");
  // Filling the same owner again releases what it held first.
  ASSERT_EQ(curl_url_get(url.get(), CURLUPART_QUERY, out_param(part), 0), CURLUE_OK);
  EXPECT_STREQ(part.get(), "x=1");

  CurlHeaderList headers;
  // An empty list is a null pointer, which libcurl reads as no custom headers.
  EXPECT_EQ(headers.get(), nullptr);
  ASSERT_TRUE(headers.append("Accept: application/json"));
  // A name without a value tells libcurl to leave that header out.
  ASSERT_TRUE(headers.append("Expect:"));
  std::string lines;
  for (curl_slist* node = headers.get(); node; node = node->next) lines += std::string(node->data) + "|";
  EXPECT_EQ(lines, "Accept: application/json|Expect:|");
}

}  // namespace
}  // namespace lf
