#pragma once
// The latest log lines, for the live view's log rows.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Log lines arrive from any thread; the view shows the latest ones.
class FLogRing
{
public:
	void Add(std::string Line)
	{
		std::lock_guard Guard(Lock);
		Lines.push_back(std::move(Line));
		while (Lines.size() > 200) { Lines.pop_front(); }
	}
	std::vector<std::string> Latest(std::size_t Count) const
	{
		std::lock_guard Guard(Lock);
		const std::size_t From = Lines.size() > Count ? Lines.size() - Count : 0;
		return {Lines.begin() + static_cast<std::ptrdiff_t>(From), Lines.end()};
	}

private:
	mutable std::mutex Lock;
	std::deque<std::string> Lines;
};
