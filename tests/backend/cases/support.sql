-- Support tickets: one open ticket at a time, messages only on one's own tickets and only as
-- "user", the team's answers, and the times the backend keeps.

select test.login(test.alice());
select set_config('test.ticket', (select (v -> 'ticket' ->> 'id') from public.create_support_ticket('  Buffering  ', 'bug', ' It stops. ') v), false);
select test.expect_json(public.create_support_ticket('Another', 'request', 'x'), '{"status": "already_open"}',
                        'a second ticket while one is open');
select test.expect_eq(
  (select string_agg(sender_type || ':' || body, ',') from public.support_messages where ticket_id::text = current_setting('test.ticket')),
  'user:It stops.', 'the first message, trimmed');

-- The ticket row as create_support_ticket answers it (checked once: the keys the program reads).
select test.logout();
select test.expect(
  (select to_jsonb(t) ?& array['id', 'subject', 'type', 'status', 'created_at', 'updated_at', 'closed_at',
                               'last_admin_message_at', 'last_read_at', 'deleted_at']
     from public.support_tickets t where id::text = current_setting('test.ticket')),
  'ticket rows carry every key the program reads');

-- Messages the users write over REST: (who, ticket, sender, expected refusal or null).
do $$
declare
  c record;
  v_sql text;
begin
  for c in
    select * from (values
      ('alice', 'user', null),
      ('alice', 'admin', 'row-level security'),   -- a user cannot speak for the team
      ('bob', 'user', 'row-level security')       -- nor write on someone else's ticket
    ) v(who, sender, refusal)
  loop
    perform test.login(case c.who when 'alice' then test.alice() else test.bob() end);
    v_sql := format('insert into public.support_messages (ticket_id, sender_type, body) values (%L, %L, ''more'')',
                    current_setting('test.ticket'), c.sender);
    if c.refusal is null then
      execute v_sql;
    else
      perform test.expect_refused(v_sql, format('%s writing as %s', c.who, c.sender), '42501', c.refusal);
    end if;
  end loop;
end
$$;
select test.login(test.bob());
select test.expect_eq(test.count('select 1 from public.support_messages'), 0::bigint, 'Bob reads none of Alice''s messages');
select public.mark_support_ticket_read(current_setting('test.ticket'));

-- The team answers with the service role: the ticket moves up and shows an unread answer.
select test.login_service();
insert into public.support_messages (ticket_id, sender_type, body) values (current_setting('test.ticket')::uuid, 'admin', 'Try again');
select test.logout();
select test.expect(
  (select last_admin_message_at is not null and last_read_at is null and updated_at >= last_admin_message_at
     from public.support_tickets where id::text = current_setting('test.ticket')),
  'an answer of the team sets last_admin_message_at; Bob''s mark left the ticket unread');

select test.login(test.alice());
select public.mark_support_ticket_read(current_setting('test.ticket'));
select test.expect((select last_read_at is not null from public.support_tickets), 'mark_support_ticket_read');

-- Closing keeps closed_at; then a new ticket may open, and the old one may not reopen beside it.
update public.support_tickets set status = 'closed' where id::text = current_setting('test.ticket');
select test.expect((select closed_at is not null from public.support_tickets), 'closing sets closed_at');
select test.expect_eq(public.create_support_ticket('Second', 'thanks', 'Works now') ->> 'status', 'ok',
                      'a new ticket once the first is closed');
select test.expect_refused(format('update public.support_tickets set status = ''open'' where id = %L', current_setting('test.ticket')),
                           'reopening beside an open ticket', '42501', 'row-level security');
update public.support_tickets set deleted_at = now() where status = 'open';
update public.support_tickets set status = 'open' where id::text = current_setting('test.ticket');
select test.expect((select closed_at is null from public.support_tickets where id::text = current_setting('test.ticket')),
                   'reopening once the other ticket is deleted clears closed_at');
select test.expect_refused(format('insert into public.support_messages (ticket_id, sender_type, body) values (%L, ''user'', ''x'')',
                                  (select id from public.support_tickets where deleted_at is not null)),
                           'writing on a deleted ticket', '42501', 'row-level security');

-- The checks behind the program's own input rules.
update public.support_tickets set status = 'closed';
select test.expect_refused('select public.create_support_ticket(''x'', ''feature'', ''y'')', 'an unknown type', '23514');
select test.expect_refused(format('select public.create_support_ticket(%L, ''bug'', ''y'')', repeat('s', 121)),
                           'a subject over 120 characters', '23514');
select test.login_anon();
select test.expect_refused('select public.create_support_ticket(''x'', ''bug'', ''y'')', 'a ticket without a session');
