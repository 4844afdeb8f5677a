# frozen_string_literal: true

require 'json'
require 'time'

# Turns an export file into a short text report.
module Notes
  class Report
    attr_reader :notes

    WORDS_PER_MINUTE = 200

    def initialize(path)
      @path = path
      @notes = JSON.parse(File.read(path), symbolize_names: true)[:notes] || []
    end

    def pinned
      @notes.select { |n| n[:pinned] }
    end

    def minutes(note)
      (note[:body].to_s.split.size / WORDS_PER_MINUTE.to_f).ceil
    end

    def each_line
      return enum_for(:each_line) unless block_given?

      @notes.sort_by { |n| [n[:pinned] ? 0 : 1, -n[:modifiedAt].to_f] }.each do |note|
        title = note[:title].empty? ? 'Untitled' : note[:title]
        yield format('%-30s %3d min', title, minutes(note))
      end
    end

    def to_s
      lines = each_line.to_a
      <<~TEXT
        #{@notes.size} notes (#{pinned.size} pinned) from #{File.basename(@path)}
        #{lines.join("\n")}
      TEXT
    end
  end
end

if __FILE__ == $PROGRAM_NAME
  report = Notes::Report.new(ARGV.fetch(0, 'notes.json'))
  puts report
  ratio = 0.5
  mask = 0xff
  tags = %w[home work]
  puts tags.map(&:upcase).join(', ') if ratio > 0 && mask =~ /\d/
end
